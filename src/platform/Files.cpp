/*
 * File-system helpers over POSIX calls: tests for files and folders, case-insensitive lookup,
 * copying into a FilePlace, and whether a path ends up inside a folder once links are followed.
 * ProgramPath answers with a path a test set, when one was set, before asking the system.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/Errors.h"

namespace platform {

std::filesystem::path ToPath(const QString& text) { return std::filesystem::path(text.toStdString()); }
QString FromPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

bool FileExists(const std::filesystem::path& path) {
    struct stat st;
    // stat follows links, so a link to a regular file counts and a link to a folder does not.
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
    // lstat, so an entry under the exact name counts even when it is a link that leads nowhere.
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!entries) return {};
    std::filesystem::path found;
    // With several names differing only in case, the first the listing gives wins. None, or a
    // folder that cannot be read, gives an empty path.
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

void CopyFile(const std::filesystem::path& source, const FilePlace& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw EFOpenError(source.string(), SystemErrorText(errno));
    struct stat st;
    const bool known = ::fstat(in, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(in);
        throw EFOpenError(source.string(), SystemErrorText(error));
    }
    const int out = target.Create(0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw EFCreateError(target.Path().string(), SystemErrorText(error));
    }
    int error = 0;
    char buffer[1 << 16];
    while (error == 0) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // EINTR leaves error at 0, so the read is tried again; any other failure ends the
            // loop.
            if (errno != EINTR) error = errno;
            continue;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            // Partial writes go on from where they stopped; a write of 0 bytes is taken as EIO.
            if (put > 0) done += put;
            else if (put == 0) error = EIO;
            else if (errno != EINTR) error = errno;
        }
    }
    ::close(in);
    // A failed close can mean written data was lost, so it counts unless an earlier error is
    // already kept.
    if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        // A part of the file must not pass for the whole of it.
        target.Delete();
        throw EInOutError(error, SystemErrorText(error));
    }
}

namespace {

// Where a path leads once every link on the way is followed. A last link that
// points to a file not made yet is followed too: creating the file through it
// would make that file.
std::filesystem::path Resolved(std::filesystem::path path) {
    constexpr int kMostLinks = 40;  // as the system follows at most
    for (int links = 0; links < kMostLinks; ++links) {
        std::error_code error;
        // weakly_canonical follows the links in the part of the path that exists, leaving a last
        // link with a missing target as it is; the lines below follow that one.
        std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
        if (error) real = std::filesystem::absolute(path, error).lexically_normal();
        path = real;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        // A relative target is taken from the link's folder, and an absolute one replaces the
        // path: /tmp/a pointing to b, which does not exist, becomes /tmp/b.
        path = path.parent_path() / target;
    }
    return path;
}

}  // namespace

bool LiesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    struct stat home;
    if (file.empty() || folder.empty() || ::stat(folder.c_str(), &home) != 0 || !S_ISDIR(home.st_mode)) return false;
    for (std::filesystem::path place = Resolved(file);; place = place.parent_path()) {
        struct stat st;
        // Device and inode find the folder under any name. The file itself is checked first:
        // /home/u/x/y.bmp with folder /home/u checks y.bmp, then x, then /home/u.
        if (::stat(place.c_str(), &st) == 0 && st.st_dev == home.st_dev && st.st_ino == home.st_ino) return true;
        // The root is its own parent, which ends the walk.
        if (place == place.parent_path()) return false;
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
    // On failure read_symlink gives an empty path and reports through ec.
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

void SetProgramPath(const std::filesystem::path& path) { ProgramPathOverride() = path; }

}  // namespace platform
