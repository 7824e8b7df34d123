#include "platform/TempNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Errors.h"

namespace platform {

std::filesystem::path TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

namespace {

// Why another user could replace an entry of the folder, or empty when no one
// else can. Root is trusted, as it can do anything anyway.
std::string FolderFault(const std::filesystem::path& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return SystemErrorText(errno);
    if (!S_ISDIR(st.st_mode)) return SystemErrorText(ENOTDIR);
    const std::string name = "\"" + folder.string() + "\"";
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return name + " belongs to another user";
    // In a sticky folder only an entry's owner can rename or delete it.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "other users can write to " + name;
    return {};
}

}  // namespace

std::optional<std::filesystem::path> SafeTempDirectory(std::string* why) {
    const std::filesystem::path given = TempDirectory();
    std::string fault;
    std::filesystem::path folder;
    // The real path: a link on the way, in a folder not checked, could be swapped.
    if (char* real = ::realpath(given.c_str(), nullptr)) {
        folder = real;
        std::free(real);
        for (std::filesystem::path above = folder; fault.empty(); above = above.parent_path()) {
            fault = FolderFault(above);
            if (above == above.parent_path()) break;
        }
    } else {
        fault = SystemErrorText(errno);
    }
    if (fault.empty()) return folder.string() + (folder.string().back() == '/' ? "" : "/");
    if (why) *why = "cannot use the temp folder \"" + given.string() + "\": " + fault;
    return std::nullopt;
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
