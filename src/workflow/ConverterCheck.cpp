#include "workflow/ConverterCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/ViewForms.h"
#include "platform/Files.h"
#include "platform/UserInteraction.h"

namespace {

constexpr std::size_t BlockSize = 4096;

static_assert([] {
    for (const auto offset : ConverterFingerprintOffsets)
        if (offset < BlockSize || offset >= 2 * BlockSize) return false;
    return true;
}(), "the fingerprint lies in the executable's second block");

// Reads the whole second block of the file; false when it cannot be had.
bool ReadSecondBlock(int fd, std::array<std::uint8_t, BlockSize>& block) {
    std::size_t got = 0;
    while (got < BlockSize) {
        const ssize_t n = ::pread(fd, block.data() + got, BlockSize - got, off_t(BlockSize + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    return true;
}

}  // namespace

bool ConverterFingerprintMatches(const std::filesystem::path& file, const std::array<std::uint8_t, 4>& expected) {
    // Non-blocking, so that a pipe put in the executable's place cannot hang the check.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<std::uint8_t, BlockSize> block;
    bool matches = false;
    if (ReadSecondBlock(fd, block)) {
        matches = true;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (block[ConverterFingerprintOffsets[i] - BlockSize] != expected[i]) matches = false;
    }
    ::close(fd);
    return matches;
}

bool TViewForm::CheckConverter() {
    static const char* const requiredFiles[] = {"MDI2TIF.EXE", "MDTFCORE.DLL", "MDTFINK.DLL", "MSPTLS.DLL",
                                                "RICHED20.DLL"};
    bool ok = true;
    // Every test runs, so that the one box stands for however many failed.
    for (const char* name : requiredFiles)
        if (!platform::FileExists(platform::ToPath(FProgramFolder + QLatin1String(name)))) ok = false;
    const auto converter = platform::ToPath(FProgramFolder + QStringLiteral("MDI2TIF.EXE"));
    if (!ConverterFingerprintMatches(converter, ConverterFingerprint)) ok = false;
    if (!ok) platform::ShowErrorBox(QStringLiteral("Error, please reinstall this software."));
    return ok;
}
