#pragma once
// Reading a Windows BMP file (24 or 32 bits a pixel, uncompressed, either row
// order) a few rows at a time, so that a caller that only passes over the pixels
// needs no page-sized block.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/Bitmap.h"

namespace platform {

class BitmapFileReader {
public:
    // Opens the file and checks its header and that it holds every row the header
    // promises. Raises "Cannot open file ..." when it cannot be opened, the I/O
    // error when its size cannot be learnt, "Bitmap image is not valid" for
    // anything else. A file of 0 bytes is a bitmap of 0 x 0.
    explicit BitmapFileReader(const std::filesystem::path& fileName);
    ~BitmapFileReader();
    BitmapFileReader(const BitmapFileReader&) = delete;
    BitmapFileReader& operator=(const BitmapFileReader&) = delete;

    bool Empty() const { return width_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TPixelFormat PixelFormat() const { return format_; }
    std::size_t RowBytes() const { return rowBytes_; }
    // The image row (0 the top) that the file holds at row position fileRow
    // (0 the first row in the file).
    int ImageRow(int fileRow) const { return topDown_ ? fileRow : height_ - 1 - fileRow; }

    // Reads count rows from row position fileRow on, in file order, into pixels.
    // Raises "Bitmap image is not valid" when the file ends early or a read fails.
    void ReadRows(int fileRow, int count, std::uint8_t* pixels) const;

private:
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf24bit;
    bool topDown_ = false;
    std::size_t rowBytes_ = 0;
    std::uint64_t pixelOffset_ = 0;
};

// A page-aligned block that takes a file's rows a piece at a time, made once and
// reused for file after file: no page-sized block and no fresh memory per file.
class BitmapReadBuffer {
public:
    explicit BitmapReadBuffer(std::size_t size = 256 * 1024);
    std::size_t Size() const { return size_; }
    // The block, grown first when it is shorter than bytes.
    std::uint8_t* Data(std::size_t bytes);

private:
    struct Free {
        void operator()(std::uint8_t* block) const;
    };
    std::unique_ptr<std::uint8_t[], Free> block_;
    std::size_t size_ = 0;
};

}  // namespace platform
