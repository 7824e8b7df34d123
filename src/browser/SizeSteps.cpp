#include "app/ViewForms.h"

void TViewForm::ZoomInMenuItemClick(QObject*) {}
void TViewForm::ZoomOutMenuItemClick(QObject*) {}
void TViewForm::FormMouseWheelDown(QObject*, Qt::KeyboardModifiers, QPoint, bool&) {}
void TViewForm::FormMouseWheelUp(QObject*, Qt::KeyboardModifiers, QPoint, bool&) {}
