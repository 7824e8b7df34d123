#include "support/FailingReads.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <string>

extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t size, off_t offset);

namespace {
bool armed = false;
std::filesystem::path stopFile;
std::uint64_t stopFrom = 0;
FailingReads::Failure stopFailure = FailingReads::Failure::DiskError;
int stopped = 0;

bool Reads(int fd, const std::filesystem::path& file) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return !error && target == file;
}
}  // namespace

extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t size, off_t offset) {
    if (!armed || offset < 0 || !Reads(fd, stopFile)) return __real_pread(fd, buffer, size, offset);
    if (std::uint64_t(offset) >= stopFrom) {
        ++stopped;
        if (stopFailure == FailingReads::Failure::CutShort) return 0;
        errno = EIO;
        return -1;
    }
    return __real_pread(fd, buffer, std::min<std::uint64_t>(size, stopFrom - std::uint64_t(offset)), offset);
}

FailingReads::FailingReads(const std::filesystem::path& file, std::uint64_t from, Failure failure) {
    stopFile = std::filesystem::canonical(file);
    stopFrom = from;
    stopFailure = failure;
    stopped = 0;
    armed = true;
}
FailingReads::~FailingReads() { armed = false; }
int FailingReads::Stopped() { return stopped; }
