#include "platform/TempNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::filesystem::path TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::optional<std::filesystem::path> CreateTempFileName(const std::filesystem::path& folder,
                                                        const std::string& prefix) {
    // Like the Windows service: start from a number of the moment, then count
    // up through the 16-bit range, skipping 0, from where the last call ended.
    static unsigned next = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return unsigned((now ^ ::getpid()) & 0xFFFF);
    }();
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        const unsigned number = (next + i) % 0xFFFF + 1;
        char name[32];
        std::snprintf(name, sizeof name, "%X.tmp", number);
        std::filesystem::path candidate = folder / (prefix + name);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            next = number;  // the next call tries number + 1 first
            return candidate;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace platform
