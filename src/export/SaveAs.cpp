#include "app/ViewForms.h"

void TViewForm::SaveAsJPGMenuItemClick(QObject*) {}
void TViewForm::SaveAsBMPMenuItemClick(QObject*) {}
void TViewForm::SaveAsGIFMenuItemClick(QObject*) {}
void TViewForm::SaveAsPNGMenuItemClick(QObject*) {}
void TViewForm::SaveAsTIFFMenuItemClick(QObject*) {}

void TViewForm::SaveCurrentPage(const QString&) {}
