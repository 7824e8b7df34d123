#include "workflow/PageRows.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/FileStream.h"

namespace {

constexpr std::uint32_t kHeaderSize = 54;
// Bytes handed to the kernel at once: small enough to stay in the cache between
// being made and being written, large enough to keep the calls few; a whole
// number of memory pages, so that every write after the first starts on one.
constexpr std::size_t kBandBytes = 256 * 1024;

void PutHeader(std::uint8_t* header, PageSize size) {
    auto put32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
    };
    const std::uint32_t pixelBytes = 4 * size.Width * size.Height;
    std::memset(header, 0, kHeaderSize);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, kHeaderSize + pixelBytes);
    put32(header + 10, kHeaderSize);
    put32(header + 14, 40);
    put32(header + 18, size.Width);
    put32(header + 22, size.Height);
    header[26] = 1;   // planes
    header[28] = 32;  // bits per pixel
    put32(header + 34, pixelBytes);
}

}  // namespace

// A page-aligned buffer of one band and the row that may run past it.
struct PageRowWriter::Band {
    std::uint8_t* Bytes = nullptr;
    std::size_t Capacity = 0;
    ~Band() { std::free(Bytes); }
    bool Reserve(std::size_t capacity) {
        if (capacity <= Capacity) return true;
        std::free(Bytes);
        Bytes = static_cast<std::uint8_t*>(std::aligned_alloc(4096, (capacity + 4095) / 4096 * 4096));
        Capacity = Bytes ? capacity : 0;
        return Bytes != nullptr;
    }
};

PageRowWriter::PageRowWriter() : band_(std::make_unique<Band>()) {}
PageRowWriter::~PageRowWriter() = default;

// The RGBA route reads strip after strip into one buffer of libtiff's strip size,
// zeroed once per page, asking for the rows it needs rounded up to the vertical
// subsampling (which libtiff then cuts to the strip). A strip that decodes only in
// part may leave rows of the strip before it in that buffer: the same happens here.
const std::uint8_t* PageRowWriter::DecodeRows(TIFF* tiff, PageSize size, std::size_t rowBytes) {
    std::uint16_t subsamplingHor = 0, subsamplingVer = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &subsamplingHor, &subsamplingVer);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    if (subsamplingVer == 0 || rowsPerStrip == 0 || scanline != tmsize_t(rowBytes) || stripSize <= 0) return nullptr;
    if (!band_->Reserve(kBandBytes + 4 * std::size_t(size.Width))) return nullptr;

    if (!strip_.Reserve(std::size_t(stripSize))) return nullptr;
    std::memset(strip_.Bytes(), 0, std::size_t(stripSize));
    const bool oneStrip = rowsPerStrip >= size.Height;
    if (!oneStrip && !rows_.Reserve(rowBytes * size.Height)) return nullptr;
    for (std::uint32_t row = 0, rows = 0; row < size.Height; row += rows) {
        rows = std::min(rowsPerStrip - row % rowsPerStrip, size.Height - row);
        std::uint64_t asked = rows;
        if (asked % subsamplingVer) asked += subsamplingVer - asked % subsamplingVer;
        asked += row % rowsPerStrip;
        if (asked > std::uint64_t(std::numeric_limits<tmsize_t>::max()) / std::uint64_t(scanline)) return nullptr;
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip_.Bytes(),
                                 tmsize_t(asked) * scanline) == -1)
            return nullptr;
        if (!oneStrip)
            std::memcpy(rows_.Bytes() + std::size_t(row) * rowBytes,
                        strip_.Bytes() + std::size_t(row % rowsPerStrip) * rowBytes, std::size_t(rows) * rowBytes);
    }
    return oneStrip ? strip_.Bytes() : rows_.Bytes();
}

void PageRowWriter::WriteFile(const std::filesystem::path& file, PageSize size, const RowMaker& makeRow) {
    platform::TFileStream stream(file, kHeaderSize + 4 * std::uint64_t(size.Width) * size.Height);
    std::uint8_t* band = band_->Bytes;
    PutHeader(band, size);
    std::size_t filled = kHeaderSize;
    const std::size_t pixelBytes = 4 * std::size_t(size.Width);
    for (std::uint32_t y = size.Height; y-- > 0;) {
        makeRow(y, band + filled);
        filled += pixelBytes;
        if (filled >= kBandBytes) {
            stream.WriteBuffer(band, kBandBytes);
            filled -= kBandBytes;
            std::memmove(band, band + kBandBytes, filled);
        }
    }
    stream.WriteBuffer(band, filled);
    stream.Close();
}
