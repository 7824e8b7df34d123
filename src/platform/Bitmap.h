#pragma once
// TBitmap: a device-independent bitmap of 24 or 32 bits a pixel whose pixel
// memory is one block with the rows bottom-up, as the page bitmap files store it.
#include <cstdint>
#include <filesystem>
#include <memory>

#include <QImage>

namespace platform {

// Colours as the class library keeps them: 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

enum class TPixelFormat { pf24bit, pf32bit };
enum class TBrushStyle { bsSolid, bsClear };

class TBitmap;
class BitmapFileReader;
class TFileStream;

class TCanvas {
public:
    struct TPen {
        TColor Color = clBlack;
        int Width = 1;
    } Pen;
    struct TBrush {
        TColor Color = clWhite;
        TBrushStyle Style = TBrushStyle::bsSolid;
    } Brush;

    // GDI's rectangle: the outline covers x1..x2-1 and y1..y2-1 (right and bottom
    // edges exclusive); the inside is filled with the brush unless it is clear.
    void Rectangle(int x1, int y1, int x2, int y2);

private:
    friend class TBitmap;
    explicit TCanvas(TBitmap& owner) : owner_(owner) {}
    TBitmap& owner_;
};

class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // A smaller size keeps the top-left pixels; new pixels are white.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return format_; }
    // Changing the format keeps blue, green and red of every pixel.
    void SetPixelFormat(TPixelFormat format);
    int BitsPerPixel() const { return format_ == TPixelFormat::pf32bit ? 32 : 24; }

    // Bytes of one row: 3 or 4 bytes a pixel, rounded up to a multiple of 4.
    int RowBytes() const { return RowBytesFor(width_, format_); }
    static int RowBytesFor(int width, TPixelFormat format);

    // Row y, 0 being the top row. Raises "Scan line index out of range" outside
    // 0..Height-1 or when the bitmap holds no pixels.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;
    // Start of the pixel memory: the bottom row. Null when there are no pixels.
    std::uint8_t* Bits() { return bits_.get(); }
    const std::uint8_t* Bits() const { return bits_.get(); }
    std::size_t ByteSize() const { return static_cast<std::size_t>(RowBytes()) * height_; }

    // Loads a Windows BMP file (24 or 32 bits, uncompressed, either row order).
    // A file of 0 bytes gives a 0 x 0 bitmap. A load that fails leaves the bitmap
    // as it was. With `readBackFrom`, the file the bitmap holds the pixels of, a
    // file of the bitmap's size and format is read over its pixels in place, and
    // a read that fails part-way reads them back from that file (should that fail
    // too, the bitmap is left 0 x 0, never part one picture, part another);
    // otherwise the pixels are read into fresh memory.
    void LoadFromFile(const std::filesystem::path& fileName, const std::filesystem::path& readBackFrom = {});
    // Writes a Windows BMP file with a 40-byte header, rows bottom-up.
    void SaveToFile(const std::filesystem::path& fileName) const;
    // The same file's bytes, written into stream.
    void SaveToStream(TFileStream& stream) const;

    TCanvas& Canvas() { return canvas_; }
    // The automatic transparent colour: the bottom-left pixel.
    TColor TransparentColor() const;
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // A QImage over the pixel memory itself, rows in memory order (bottom row
    // first): draw it flipped. Valid until the bitmap changes size or format.
    QImage MemoryImage() const;

private:
    struct FreePixels {
        void operator()(std::uint8_t* bits) const { std::free(bits); }
    };
    using PixelMemory = std::unique_ptr<std::uint8_t[], FreePixels>;
    // Unfilled memory for the pixels; raises "Out of memory".
    static PixelMemory AllocatePixels(int width, int height, TPixelFormat format);
    // Every row of the file into pixel memory of its size and format.
    static void ReadPixels(const BitmapFileReader& file, std::uint8_t* bits);
    // Reads the pixels again from the file they came from, after a read over
    // them failed part-way; drops them when that cannot be done.
    void ReadBack(const std::filesystem::path& fileName) noexcept;
    void Reallocate(int width, int height, TPixelFormat format);
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf24bit;
    PixelMemory bits_;
    TCanvas canvas_;
};

}  // namespace platform
