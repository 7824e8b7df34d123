#pragma once
#include <array>
#include <cstdint>
#include <filesystem>

// The build of the converter the viewer works with: four bytes of MDI2TIF.EXE,
// one for each of ConverterFingerprintOffsets, set at build time.
inline constexpr std::array<std::uint8_t, 4> ConverterFingerprint = {FOLVANE_CONVERTER_FINGERPRINT_BYTES};

// Where the fingerprint bytes lie in MDI2TIF.EXE: the first, second, middle and
// last byte of its second 4,096-byte block.
inline constexpr std::array<std::uint32_t, 4> ConverterFingerprintOffsets = {4096, 4097, 6144, 8191};

// True when the file can be read and its four fingerprint bytes equal expected.
// Shows nothing and raises nothing.
bool ConverterFingerprintMatches(const std::filesystem::path& file, const std::array<std::uint8_t, 4>& expected);
