/*
 * Owns one POSIX descriptor, -1 when closed: the constructor opens it, Write fills it, and Close
 * or else the destructor closes it once.
 */
#include "export/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

OutputFile::OutputFile(const std::filesystem::path& fileName) {
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw platform::EFCreateError(fileName.string(), platform::SystemErrorText(errno));
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        // A write of zero bytes also fails here, or the loop could never end.
        if (put <= 0) throw platform::EWriteError();
        bytes += put;
        size -= std::size_t(put);
    }
}

void OutputFile::Close() {
    const int fd = fd_;
    // The descriptor is marked closed first, so the destructor never closes it again even when
    // this close throws.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw platform::EWriteError();
}
