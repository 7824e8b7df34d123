#include "platform/FilePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FilePlace::FilePlace(int folder, std::filesystem::path name, std::filesystem::path path)
    : folder_(folder), name_(std::move(name)), path_(std::move(path)), new_(true) {}

FilePlace FilePlace::New(const std::filesystem::path& path) { return FilePlace(AT_FDCWD, path, path); }

int FilePlace::Create(mode_t mode) const {
    if (!new_) return ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    // O_EXCL refuses whatever is at the name, a link or a FIFO included, and
    // O_NONBLOCK would keep a FIFO from waiting all the same.
    const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            mode);
    if (fd < 0 && errno == EEXIST) {
        struct stat st;
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
        else errno = EEXIST;
        return -1;
    }
    return fd;
}

bool FilePlace::Delete() const noexcept { return !name_.empty() && ::unlinkat(folder_, name_.c_str(), 0) == 0; }

}  // namespace platform
