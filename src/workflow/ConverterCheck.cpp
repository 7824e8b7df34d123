/*
 * Checks that the program folder holds every file the converter needs and that MDI2TIF.EXE is the
 * expected build. The build check compares four bytes from the file's second 4,096-byte block with
 * the fingerprint set at build time. FindConverterFile resolves each name in any case, FileFails
 * records why one file fails, and ReadConverterFingerprint reads the bytes, giving errno, or 0 for
 * a short file. CheckConverter runs every test, logs each fact and shows a single error box when
 * any test failed.
 */
#include "workflow/ConverterCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "app/ViewForms.h"
#include "platform/Diagnostics.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/UserInteraction.h"

namespace {

constexpr std::size_t BlockSize = 4096;

// Compile-time proof that each offset lies in [4096, 8192), so reading only the second block is
// enough and offset minus BlockSize always indexes 0 to 4095.
static_assert([] {
    for (const auto offset : ConverterFingerprintOffsets)
        if (offset < BlockSize || offset >= 2 * BlockSize) return false;
    return true;
}(), "the fingerprint lies in the executable's second block");

// Reads the whole second block of the file; false when it cannot be had.
bool ReadSecondBlock(int fd, std::array<std::uint8_t, BlockSize>& block, int& error) {
    std::size_t got = 0;
    while (got < BlockSize) {
        // pread may return fewer bytes than asked, so the loop keeps reading from 4096 plus what
        // it already has until the block is full.
        const ssize_t n = ::pread(fd, block.data() + got, BlockSize - got, off_t(BlockSize + got));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means the file ended before byte 8192; error stays 0, which callers read
        // as "too short" rather than as a read failure.
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            return false;
        }
        got += std::size_t(n);
    }
    return true;
}

std::string Hex(const std::array<std::uint8_t, 4>& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Why the converter file called name fails its test; false when it passes.
bool FileFails(const QString& programFolder, const char* name, std::vector<std::string>& facts) {
    const std::string folder = programFolder.toStdString();
    const auto found = FindConverterFile(programFolder, name);
    const std::string foundName = found.filename().string();
    // A folder under the name fails this test because only a file passes.
    if (platform::FileExists(found)) {
        // A passing file found under a name in other case is still noted, but facts are only
        // logged when some test fails.
        if (foundName != name) facts.push_back(foundName + " in " + folder + " stands for " + name);
        return false;
    }
    facts.push_back(
        foundName != name && platform::DirectoryExists(found)
            ? foundName + " in " + folder + " stands for " + name + " but is a folder, not a file"
        : platform::DirectoryExists(found) ? std::string(name) + " in " + folder + " is a folder, not a file"
                                           : std::string(name) + " is missing from " + folder);
    return true;
}

}  // namespace

std::filesystem::path FindConverterFile(const QString& programFolder, const char* name) {
    const auto folder = platform::ToPath(programFolder);
    const auto found = platform::FindEntryAnyCase(folder, name);
    return found.empty() ? folder / name : found;
}

std::optional<std::array<std::uint8_t, 4>> ReadConverterFingerprint(const std::filesystem::path& file, int* error) {
    // Non-blocking, so that a pipe put in the executable's place cannot hang the check.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno is taken right after open, before close or anything else can overwrite it.
    int failure = errno;
    std::optional<std::array<std::uint8_t, 4>> fingerprint;
    if (fd >= 0) {
        std::array<std::uint8_t, BlockSize> block;
        if (ReadSecondBlock(fd, block, failure)) {
            fingerprint.emplace();
            for (std::size_t i = 0; i < fingerprint->size(); ++i)
                (*fingerprint)[i] = block[ConverterFingerprintOffsets[i] - BlockSize];
        }
        ::close(fd);
    }
    // A readable file reports 0; on failure the caller gets errno, or 0 when the file was too
    // short.
    if (error) *error = fingerprint ? 0 : failure;
    return fingerprint;
}

bool ConverterFingerprintMatches(const std::filesystem::path& file, const std::array<std::uint8_t, 4>& expected) {
    return ReadConverterFingerprint(file) == expected;
}

bool TViewForm::CheckConverter() {
    bool ok = true;
    std::vector<std::string> facts;
    // Every test runs, so that the one box stands for however many failed.
    for (const char* name : ConverterFileNames)
        if (FileFails(FProgramFolder, name, facts)) ok = false;
    const auto converter = FindConverterFile(FProgramFolder, "MDI2TIF.EXE");
    int error = 0;
    const auto found = ReadConverterFingerprint(converter, &error);
    // A fingerprint that could not be read compares unequal here too, so an unreadable converter
    // fails the check.
    if (found != ConverterFingerprint) {
        ok = false;
        const std::string file = converter.string();
        if (found)
            facts.push_back(file + " is another build: fingerprint expected " + Hex(ConverterFingerprint) + ", found " +
                            Hex(*found));
        else if (error == 0)
            facts.push_back(file + " is shorter than 8192 bytes, so it is not the converter");
        else if (platform::FileExists(converter))
            facts.push_back(file + " cannot be read: " + platform::SystemErrorText(error));
    }
    if (!ok) {
        for (const std::string& fact : facts) platform::Diagnose("converter check: " + fact);
        platform::ShowErrorBox(QStringLiteral("Error, please reinstall this software."));
    }
    return ok;
}
