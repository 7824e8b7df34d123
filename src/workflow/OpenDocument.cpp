#include "app/ViewForms.h"

void TViewForm::OpenMenuItemClick(QObject*) {}

void TViewForm::OpenDocument(const QString&) {}

void TViewForm::OpenCommandLineDocument() {}
