#include "app/ViewForms.h"

void TViewForm::BuildThumbnails() {}

void TViewForm::ClearPageList() {}
