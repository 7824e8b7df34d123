#include "app/ViewForms.h"

void TViewForm::ListViewSelectItem(QObject*, QListWidgetItem*, bool) {}

void TViewForm::ShowCurrentPage() {}

void TViewForm::KeepPageInView() {}
