#include "platform/Files.h"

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
