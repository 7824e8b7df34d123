/*
 * Opens a folder only when it belongs to the effective user and gives the group and others no
 * access. It keeps the folder's descriptor, so files are checked, deleted and made relative to it
 * rather than by path. RemoveTree empties the folder through that descriptor without following
 * links, then removes it by name only while the name still leads to it.
 */
#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A trailing separator would make the system follow a link at the last name.
std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& path) {
    // For example, "/tmp/x//" becomes "/tmp/x", and "/" stays as it is because one character is
    // always kept.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool IsOwnPrivateFolder(const struct stat& st) {
    // 077 masks the group and other permission bits; any one of them set means the folder is
    // refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Empties the folder open at dirFd (and closes it); every entry is reached
// relative to its folder's descriptor and links are removed, never followed.
bool EmptyFolder(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW describes a link itself, so a link to a folder is unlinked like a
        // file and is not entered.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW refuses the entry if it became a link after fstatat. The recursive call
            // closes child.
            const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !EmptyFolder(child)) ok = false;
            if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Open(const std::filesystem::path& path) {
    const std::filesystem::path folder = WithoutTrailingSeparator(path);
    if (folder.empty()) return std::nullopt;
    // O_NOFOLLOW fails when the last name is a link, so the checks below see the real folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !IsOwnPrivateFolder(st)) {
        ::close(fd);
        return std::nullopt;
    }
    return PrivateFolder(fd, folder);
}

PrivateFolder::PrivateFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool PrivateFolder::HasFile(const std::string& name) const noexcept {
    struct stat st;
    // Flag 0 follows links, so a link to a regular file counts as a file.
    return ::fstatat(fd_, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool PrivateFolder::DeleteFile(const std::string& name) const noexcept {
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

FilePlace PrivateFolder::NewFile(const std::string& name) const { return FilePlace(fd_, name, path_ / name); }

bool PrivateFolder::RemoveTree() const noexcept {
    // A second descriptor is opened through "." because EmptyFolder closes the one it is given,
    // and fd_ must stay open.
    const int inside = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool emptied = inside >= 0 && EmptyFolder(inside);
    // The folder itself goes by its name: only while that name still leads to it.
    try {
        const std::filesystem::path parent = path_.has_parent_path() ? path_.parent_path() : ".";
        const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) return false;
        struct stat mine;
        struct stat named;
        const std::string name = path_.filename().string();
        // Device and inode number are compared by identity, so if the name now leads to another
        // entry, nothing is removed.
        const bool same = ::fstat(fd_, &mine) == 0 &&
                          ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
        const bool removed = same && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
        ::close(parentFd);
        return removed && emptied;
    } catch (...) {
        return false;
    }
}

int MakePrivateFolder(const std::filesystem::path& path) {
    const std::filesystem::path folder = WithoutTrailingSeparator(path);
    // Returns 0 or mkdir's errno, for example EEXIST when the name is taken. The umask may narrow
    // 0700 but never widens it.
    return ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
}

}  // namespace platform
