#include "workflow/PageDecoding.h"

#include "app/ViewForms.h"

void SwapRedBlue(std::int32_t, std::int32_t, void*) {}

void TViewForm::ExtractPages() {}
