#include "platform/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/BitmapFile.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace platform {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;  // the file size field has 32 bits

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

int BytesPerPixel(TPixelFormat format) { return format == TPixelFormat::pf32bit ? 4 : 3; }

std::uint64_t RowBytes64(std::int64_t width, TPixelFormat format) {
    return ((std::uint64_t(width) * BytesPerPixel(format) * 8 + 31) & ~std::uint64_t(31)) / 8;
}

// The file and info headers of the bitmap's BMP file.
std::array<std::uint8_t, kFileHeaderSize + kInfoHeaderSize> FileHeader(const TBitmap& bitmap) {
    const std::uint32_t pixelBytes = std::uint32_t(bitmap.ByteSize());
    std::array<std::uint8_t, kFileHeaderSize + kInfoHeaderSize> header = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(&header[2], kFileHeaderSize + kInfoHeaderSize + pixelBytes);
    Put32(&header[10], kFileHeaderSize + kInfoHeaderSize);
    std::uint8_t* info = &header[kFileHeaderSize];
    Put32(info, kInfoHeaderSize);
    Put32(info + 4, std::uint32_t(bitmap.Width()));
    Put32(info + 8, std::uint32_t(bitmap.Height()));
    Put16(info + 12, 1);
    Put16(info + 14, std::uint16_t(bitmap.BitsPerPixel()));
    Put32(info + 20, pixelBytes);
    return header;
}

}  // namespace

// Pixel memory starts on a memory page: the kernel copies a file read into it
// several times faster than into a block that starts elsewhere.
TBitmap::PixelMemory TBitmap::AllocatePixels(int width, int height, TPixelFormat format) {
    constexpr std::uint64_t kMemoryPage = 4096;
    const std::uint64_t size = RowBytes64(width, format) * std::uint64_t(height);
    // Every bitmap must be writable as a BMP file, whose sizes have 32 bits.
    if (size > kLargestFile - kFileHeaderSize - kInfoHeaderSize) throw EOutOfMemory();
    PixelMemory bits(static_cast<std::uint8_t*>(
        std::aligned_alloc(kMemoryPage, (size + kMemoryPage - 1) / kMemoryPage * kMemoryPage)));
    if (!bits) throw EOutOfMemory();
    // A page bitmap is faulted in by the first read into it: in large pages
    // that is a few dozen faults instead of thousands. Only advice; the pixels
    // are the same either way.
    constexpr std::uint64_t kLargePage = 2 * 1024 * 1024;
    if (size >= kLargePage)
        ::madvise(bits.get(), (size + kMemoryPage - 1) / kMemoryPage * kMemoryPage, MADV_HUGEPAGE);
    return bits;
}

TBitmap::TBitmap() : canvas_(*this) {}
TBitmap::~TBitmap() = default;

int TBitmap::RowBytesFor(int width, TPixelFormat format) {
    return static_cast<int>(RowBytes64(width, format));
}

void TBitmap::Reallocate(int width, int height, TPixelFormat format) {
    if (width < 0 || height < 0) throw EInvalidGraphic();
    PixelMemory bits;
    if (width > 0 && height > 0) {
        const std::uint64_t rowBytes = RowBytes64(width, format);
        bits = AllocatePixels(width, height, format);
        std::memset(bits.get(), 0xFF, rowBytes * std::uint64_t(height));
        // Copy what overlaps; the top-left pixels stay where they are.
        if (bits_) {
            const int keepRows = std::min(height, height_);
            const int keepPixels = std::min(width, width_);
            const int newBpp = BytesPerPixel(format), oldBpp = BytesPerPixel(format_);
            for (int y = 0; y < keepRows; ++y) {
                const std::uint8_t* src = ScanLine(y);
                std::uint8_t* dst = bits.get() + std::size_t(height - 1 - y) * rowBytes;
                if (newBpp == oldBpp) {
                    std::memcpy(dst, src, std::size_t(keepPixels) * newBpp);
                } else {
                    for (int x = 0; x < keepPixels; ++x)
                        std::memcpy(dst + x * newBpp, src + x * oldBpp, 3);
                }
            }
        }
    }
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    format_ = format;
}

void TBitmap::SetWidth(int width) {
    if (width != width_) Reallocate(width, height_, format_);
}
void TBitmap::SetHeight(int height) {
    if (height != height_) Reallocate(width_, height, format_);
}
void TBitmap::SetSize(int width, int height) {
    if (width != width_ || height != height_) Reallocate(width, height, format_);
}
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format != format_) Reallocate(width_, height_, format);
}

std::uint8_t* TBitmap::ScanLine(int y) {
    return const_cast<std::uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(y));
}
const std::uint8_t* TBitmap::ScanLine(int y) const {
    if (!bits_ || y < 0 || y >= height_) throw EScanLineOutOfRange();
    return bits_.get() + std::size_t(height_ - 1 - y) * RowBytes();
}

TColor TBitmap::Pixel(int x, int y) const {
    const std::uint8_t* p = ScanLine(y) + x * BytesPerPixel(format_);
    return TColor(p[2]) | (TColor(p[1]) << 8) | (TColor(p[0]) << 16);
}
void TBitmap::SetPixel(int x, int y, TColor color) {
    std::uint8_t* p = ScanLine(y) + x * BytesPerPixel(format_);
    p[0] = std::uint8_t(color >> 16);
    p[1] = std::uint8_t(color >> 8);
    p[2] = std::uint8_t(color);
}

TColor TBitmap::TransparentColor() const {
    if (width_ == 0 || height_ == 0) return clWhite;
    return Pixel(0, height_ - 1);
}

QImage TBitmap::MemoryImage() const {
    if (!bits_) return QImage();
    return QImage(bits_.get(), width_, height_, RowBytes(),
                  format_ == TPixelFormat::pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888);
}

void TBitmap::LoadFromFile(const std::filesystem::path& fileName, const std::filesystem::path& readBackFrom) {
    const BitmapFileReader file(fileName);
    if (file.Empty()) {
        Reallocate(0, 0, format_);
        return;
    }
    const int width = file.Width(), height = file.Height();
    const TPixelFormat format = file.PixelFormat();
    // Every row is read over, so the memory needs no fill. A bitmap of the same
    // size and format whose pixels can be read back is read over in place: no
    // fresh block to fault in.
    if (!readBackFrom.empty() && width == width_ && height == height_ && format == format_) {
        try {
            ReadPixels(file, bits_.get());
        } catch (...) {
            ReadBack(readBackFrom);
            throw;
        }
        return;
    }
    PixelMemory fresh = AllocatePixels(width, height, format);
    ReadPixels(file, fresh.get());
    bits_ = std::move(fresh);
    width_ = width;
    height_ = height;
    format_ = format;
}

void TBitmap::ReadPixels(const BitmapFileReader& file, std::uint8_t* bits) {
    const int height = file.Height();
    if (file.ImageRow(0) == height - 1) {
        file.ReadRows(0, height, bits);  // bottom-up, as the memory holds the rows
    } else {
        for (int row = 0; row < height; ++row)
            file.ReadRows(row, 1, bits + std::size_t(height - 1 - file.ImageRow(row)) * file.RowBytes());
    }
}

void TBitmap::ReadBack(const std::filesystem::path& fileName) noexcept {
    try {
        const BitmapFileReader file(fileName);
        if (file.Width() == width_ && file.Height() == height_ && file.PixelFormat() == format_) {
            ReadPixels(file, bits_.get());
            return;
        }
    } catch (...) {
        // Nothing left to read the picture from.
    }
    // Rather no picture than part of one over part of another.
    bits_.reset();
    width_ = 0;
    height_ = 0;
}

void TBitmap::SaveToFile(const std::filesystem::path& fileName) const {
    TFileStream stream(fileName);
    SaveToStream(stream);
    // Some file systems report lost data only when the file is closed.
    stream.Close();
}

void TBitmap::SaveToStream(TFileStream& stream) const {
    const auto header = FileHeader(*this);
    stream.WriteBuffer(header.data(), header.size());
    if (ByteSize()) stream.WriteBuffer(bits_.get(), ByteSize());
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    TBitmap& bmp = owner_;
    auto plot = [&](int x, int y, TColor color) {
        if (x >= 0 && y >= 0 && x < bmp.Width() && y < bmp.Height()) bmp.SetPixel(x, y, color);
    };
    if (Brush.Style == TBrushStyle::bsSolid)
        for (int y = y1 + 1; y < y2 - 1; ++y)
            for (int x = x1 + 1; x < x2 - 1; ++x) plot(x, y, Brush.Color);
    for (int x = x1; x < x2; ++x) {
        plot(x, y1, Pen.Color);
        plot(x, y2 - 1, Pen.Color);
    }
    for (int y = y1; y < y2; ++y) {
        plot(x1, y, Pen.Color);
        plot(x2 - 1, y, Pen.Color);
    }
}

}  // namespace platform
