#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <QString>

// The build of the converter the viewer works with: four bytes of MDI2TIF.EXE,
// one for each of ConverterFingerprintOffsets, set at build time.
inline constexpr std::array<std::uint8_t, 4> ConverterFingerprint = {FOLVANE_CONVERTER_FINGERPRINT_BYTES};

// Where the fingerprint bytes lie in MDI2TIF.EXE: the first, second, middle and
// last byte of its second 4,096-byte block.
inline constexpr std::array<std::uint32_t, 4> ConverterFingerprintOffsets = {4096, 4097, 6144, 8191};

// The files the converter needs in the program folder, the converter first.
inline constexpr std::array<const char*, 5> ConverterFileNames = {"MDI2TIF.EXE", "MDTFCORE.DLL", "MDTFINK.DLL",
                                                                  "MSPTLS.DLL", "RICHED20.DLL"};

// Where the program folder holds the converter file called name. Windows, which
// the converter and its libraries come from, does not tell the case of file names
// apart: a file under the name in other case stands for it ("riched20.dll" for
// "RICHED20.DLL"), and the converter is started by the name it has. The path of
// the name as given when there is neither.
std::filesystem::path FindConverterFile(const QString& programFolder, const char* name);

// The four fingerprint bytes of the file, in the order of the offsets; nothing
// when the file cannot be opened or is shorter than 8,192 bytes (error, when
// given, then holds the errno value, 0 for a file too short).
std::optional<std::array<std::uint8_t, 4>> ReadConverterFingerprint(const std::filesystem::path& file,
                                                                     int* error = nullptr);

// True when the file can be read and its four fingerprint bytes equal expected.
// Shows nothing and raises nothing.
bool ConverterFingerprintMatches(const std::filesystem::path& file, const std::array<std::uint8_t, 4>& expected);
