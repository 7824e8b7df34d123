#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace platform {

std::filesystem::path ToPath(const QString& text) { return std::filesystem::path(text.toStdString()); }
QString FromPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

bool FileExists(const std::filesystem::path& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::filesystem::path& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

std::filesystem::path FindEntryAnyCase(const std::filesystem::path& folder, const std::string& name) {
    const auto exact = folder / name;
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!entries) return {};
    std::filesystem::path found;
    while (const dirent* entry = ::readdir(entries)) {
        if (SameIgnoringAsciiCase(entry->d_name, name)) {
            found = folder / entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

bool DeleteFile(const std::filesystem::path& path) noexcept {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool CopyFile(const std::filesystem::path& source, const std::filesystem::path& target) noexcept {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
}

namespace {

// Empties the folder open at dirFd; every entry is reached relative to its
// folder's descriptor and links are removed, never followed.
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
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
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

bool RemoveFolderTree(const std::filesystem::path& folder) noexcept {
    try {
        std::filesystem::path target = folder;
        // A trailing separator names the folder itself.
        while (target.has_filename() == false && target.has_parent_path() && target != target.root_path())
            target = target.parent_path();
        if (target.empty() || target == target.root_path()) return false;
        // The folder itself must not be a link: only the tree under it is deleted.
        const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        const bool emptied = EmptyFolder(fd);
        return ::rmdir(target.c_str()) == 0 && emptied;
    } catch (...) {
        return false;
    }
}

namespace {
std::optional<std::filesystem::path>& ProgramPathOverride() {
    static std::optional<std::filesystem::path> path;
    return path;
}
}  // namespace

std::filesystem::path ProgramPath() {
    if (ProgramPathOverride()) return *ProgramPathOverride();
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

void SetProgramPath(const std::filesystem::path& path) { ProgramPathOverride() = path; }

}  // namespace platform
