/*
 * Checks a BMP file's header once, when the reader is made, and keeps what it learnt: size,
 * format, row order, bytes per row and where the pixels start. ReadRows then fetches any run of
 * rows with positioned reads at their offset, so calls share no file position and need no order.
 * BitmapReadBuffer is a reusable block that such runs are read into, grown in whole pages only
 * when a run is longer than it.
 */
#include "platform/BitmapFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Errors.h"

namespace platform {

namespace {

// The 14-byte file header holds the pixel offset at byte 10; the 40-byte info header follows it.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

std::uint32_t Read32(const std::uint8_t* p) {
    // Little-endian. The top byte is widened to unsigned first, so shifting it into bit 31 never
    // touches a signed int's sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t Read16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Reads exactly size bytes at offset; false when the file ends first or a read fails.
bool ReadAt(int fd, std::uint8_t* into, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        // pread leaves the descriptor's position alone; a return of 0 is the end of the file.
        const ssize_t got = ::pread(fd, into, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

}  // namespace

BitmapFileReader::BitmapFileReader(const std::filesystem::path& fileName) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError(fileName.string(), SystemErrorText(errno));
    try {
        const off_t fileSize = ::lseek(fd_, 0, SEEK_END);
        if (fileSize < 0) throw EInOutError(errno, fileName.string());
        if (fileSize == 0) return;

        std::uint8_t header[kFileHeaderSize + kInfoHeaderSize];
        if (fileSize < off_t(sizeof header) || !ReadAt(fd_, header, sizeof header, 0)) throw EInvalidGraphic();
        const std::uint8_t* info = header + kFileHeaderSize;
        const std::uint32_t pixelOffset = Read32(header + 10);
        const std::uint32_t infoSize = Read32(info);
        const std::int32_t width = std::int32_t(Read32(info + 4));
        const std::int32_t rawHeight = std::int32_t(Read32(info + 8));
        const std::uint16_t planes = Read16(info + 12);
        const std::uint16_t bitCount = Read16(info + 14);
        const std::uint32_t compression = Read32(info + 16);
        if (header[0] != 'B' || header[1] != 'M' || infoSize < kInfoHeaderSize || planes != 1 ||
            (bitCount != 24 && bitCount != 32) || compression != 0 || width <= 0 || rawHeight == 0 ||
            rawHeight == INT32_MIN || pixelOffset < kFileHeaderSize + infoSize)
            throw EInvalidGraphic();
        const TPixelFormat format = bitCount == 32 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
        // INT32_MIN was refused above because its negation does not fit. A negative height marks
        // rows stored top-down.
        const std::int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
        // Rows are padded to whole 32-bit words. Width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
        // bytes: 9 of pixels and 3 of padding.
        const std::uint64_t rowBytes = (std::uint64_t(width) * bitCount + 31) / 32 * 4;
        // The header must not promise more pixels than the file holds.
        if (std::uint64_t(pixelOffset) + rowBytes * std::uint64_t(height) > std::uint64_t(fileSize))
            throw EInvalidGraphic();
        width_ = width;
        height_ = height;
        format_ = format;
        topDown_ = rawHeight < 0;
        rowBytes_ = std::size_t(rowBytes);
        pixelOffset_ = pixelOffset;
    } catch (...) {
        ::close(fd_);
        // A constructor that throws runs no destructor, so the descriptor is closed here before
        // the error goes on.
        throw;
    }
}

BitmapFileReader::~BitmapFileReader() { ::close(fd_); }

void BitmapFileReader::ReadRows(int fileRow, int count, std::uint8_t* pixels) const {
    // The sum is taken in 64 bits so that a large fileRow plus count cannot wrap past height_.
    if (fileRow < 0 || count < 0 || fileRow + std::int64_t(count) > height_) throw EInvalidGraphic();
    if (!ReadAt(fd_, pixels, rowBytes_ * std::size_t(count), pixelOffset_ + std::uint64_t(fileRow) * rowBytes_))
        throw EInvalidGraphic();
}

BitmapReadBuffer::BitmapReadBuffer(std::size_t size) { Data(size); }

void BitmapReadBuffer::Free::operator()(std::uint8_t* block) const { std::free(block); }

std::uint8_t* BitmapReadBuffer::Data(std::size_t bytes) {
    constexpr std::size_t kMemoryPage = 4096;
    if (bytes > size_ || !block_) {
        const std::size_t size =
            std::max<std::size_t>(kMemoryPage, (bytes + kMemoryPage - 1) / kMemoryPage * kMemoryPage);
        // The old block is freed before the new one is asked for, so both are never held at once.
        block_.reset();
        block_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kMemoryPage, size)));
        if (!block_) {
            size_ = 0;
            throw EOutOfMemory();
        }
        size_ = size;
    }
    return block_.get();
}

}  // namespace platform
