#include "workflow/ConverterCheck.h"

#include "app/ViewForms.h"

bool ConverterFingerprintMatches(const std::filesystem::path&, const std::array<std::uint8_t, 4>&) { return false; }

bool TViewForm::CheckConverter() { return false; }
