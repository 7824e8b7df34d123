#pragma once
#include <array>
#include <cstdint>
#include <filesystem>

// The build of the converter the viewer works with: four bytes of MDI2TIF.EXE.
inline constexpr std::array<std::uint8_t, 4> ConverterFingerprint = {FOLVANE_CONVERTER_FINGERPRINT_BYTES};

// True when the file can be read and its four fingerprint bytes equal expected.
// Shows nothing and raises nothing.
bool ConverterFingerprintMatches(const std::filesystem::path& file, const std::array<std::uint8_t, 4>& expected);
