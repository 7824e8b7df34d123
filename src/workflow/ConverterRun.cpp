#include "app/ViewForms.h"

bool TViewForm::RunConverter() { return false; }

QString TViewForm::ReadConverterMessage() { return {}; }
