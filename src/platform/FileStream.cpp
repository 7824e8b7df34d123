/*
 * Wraps one descriptor from FilePlace::Create. Close marks the stream done before closing, so the
 * destructor only handles a stream never closed, deleting a file made new.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace platform {

TFileStream::TFileStream(const FilePlace& place, std::uint64_t expectedSize)
    : place_(place), descriptor_(place.Create()) {
    if (descriptor_ < 0) throw EFCreateError(place.Path().string(), SystemErrorText(errno));
    // The result is ignored because the reservation is only a hint; KEEP_SIZE leaves the file's
    // length at 0.
    if (expectedSize > 0) (void)::fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, off_t(expectedSize));
}

TFileStream::~TFileStream() {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    if (place_.IsNew()) place_.Delete();
}

void TFileStream::WriteBuffer(const void* bytes, std::size_t count) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(descriptor_, next, count);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, since retrying it could loop forever.
        if (written <= 0) throw EWriteError();
        next += written;
        count -= std::size_t(written);
    }
}

void TFileStream::Seek(std::uint64_t position) {
    if (::lseek(descriptor_, off_t(position), SEEK_SET) < 0) throw EWriteError();
}

void TFileStream::Close() {
    const int descriptor = descriptor_;
    // Cleared first, so that neither the destructor nor a second Close touches the descriptor
    // again.
    descriptor_ = -1;
    // A close interrupted by a signal has still closed the file, and Linux reports
    // no lost data that way.
    if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR) {
        if (place_.IsNew()) place_.Delete();
        throw EWriteError();
    }
}

}  // namespace platform
