#include "app/ViewForms.h"

void TViewForm::NextPageMenuItemClick(QObject*) {}
void TViewForm::PrevPageMenuItemClick(QObject*) {}
void TViewForm::MoveDownMenuItemClick(QObject*) {}
void TViewForm::MoveUpMenuItemClick(QObject*) {}
