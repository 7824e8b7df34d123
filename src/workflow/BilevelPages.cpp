#include "workflow/BilevelPages.h"

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/FileStream.h"

namespace {

constexpr std::uint32_t kHeaderSize = 54;
// Bytes handed to the kernel at once: small enough to stay in the cache between
// being made and being written, large enough to keep the calls few; a whole
// number of memory pages, so that every write after the first starts on one.
constexpr std::size_t kBandBytes = 256 * 1024;

// libtiff's RGBA route gives a bilevel pixel as grey 0 or 255, opaque; the red
// and blue bytes are equal, so its order of bytes is the bitmap's.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

bool IsBilevelCompression(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return true;
    default:
        return false;
    }
}

// True for a page the RGBA route would read strip by strip, top row first, and
// draw through its black-and-white table; the tags it reads are the ones read here.
bool IsPlainBilevelPage(TIFF* tiff, PageSize size, bool& minIsWhite) {
    std::uint16_t bits = 0, samples = 0, photometric = 0, orientation = 0, compression = 0;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    std::uint32_t width = 0, height = 0;
    if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    if (width != size.Width || height != size.Height || bits != 1 || samples != 1 || extraCount != 0 ||
        orientation != ORIENTATION_TOPLEFT || !IsBilevelCompression(compression) ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
        return false;
    char message[1024];  // libtiff's message buffer size
    if (!TIFFRGBAImageOK(tiff, message)) return false;
    minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    return true;
}

// The 32-bit pixels of each byte of a row, its first pixel in the high bit.
struct ExpansionTable {
    std::uint32_t Pixels[256][8];
    explicit ExpansionTable(bool minIsWhite) {
        const std::uint32_t one = minIsWhite ? kBlack : kWhite, zero = minIsWhite ? kWhite : kBlack;
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit) Pixels[byte][bit] = byte & (0x80 >> bit) ? one : zero;
    }
};
const ExpansionTable& TableFor(bool minIsWhite) {
    static const ExpansionTable minIsWhiteTable(true), minIsBlackTable(false);
    return minIsWhite ? minIsWhiteTable : minIsBlackTable;
}

// 0x00 or 0xFF when every pixel of the row has that bit, -1 otherwise; the bits
// after the last pixel do not count.
int UniformByte(const std::uint8_t* row, std::size_t wholeBytes, std::size_t restPixels) {
    const std::uint8_t first = row[0];
    if (first != 0x00 && first != 0xFF) return -1;
    if (wholeBytes > 1 && std::memcmp(row, row + 1, wholeBytes - 1) != 0) return -1;
    if (restPixels && ((row[wholeBytes] ^ first) >> (8 - restPixels)) != 0) return -1;
    return first;
}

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
struct BilevelPageWriter::Band {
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

BilevelPageWriter::BilevelPageWriter() : band_(std::make_unique<Band>()) {}
BilevelPageWriter::~BilevelPageWriter() = default;

bool BilevelPageWriter::Write(TIFF* tiff, PageSize size, const std::filesystem::path& file) {
    bool minIsWhite = false;
    if (!IsPlainBilevelPage(tiff, size, minIsWhite)) return false;
    const std::size_t rowBytes = (std::size_t(size.Width) + 7) / 8;
    const std::uint8_t* rows = nullptr;
    try {
        rows = DecodeRows(tiff, size, rowBytes);
    } catch (const std::bad_alloc&) {
        return false;  // the RGBA route says whether memory runs out
    }
    if (!rows || !band_->Reserve(kBandBytes + 4 * std::size_t(size.Width))) return false;
    WriteFile(file, size, rows, rowBytes, minIsWhite);
    return true;
}

// The RGBA route reads strip after strip into one buffer of libtiff's strip size,
// zeroed once per page, asking for the rows it needs rounded up to the vertical
// subsampling (which libtiff then cuts to the strip). A strip that decodes only in
// part may leave rows of the strip before it in that buffer: the same happens here.
const std::uint8_t* BilevelPageWriter::DecodeRows(TIFF* tiff, PageSize size, std::size_t rowBytes) {
    std::uint16_t subsamplingHor = 0, subsamplingVer = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &subsamplingHor, &subsamplingVer);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    if (subsamplingVer == 0 || rowsPerStrip == 0 || scanline != tmsize_t(rowBytes) || stripSize <= 0) return nullptr;

    strip_.assign(std::size_t(stripSize), 0);
    const bool oneStrip = rowsPerStrip >= size.Height;
    if (!oneStrip) rows_.resize(rowBytes * size.Height);
    for (std::uint32_t row = 0, rows = 0; row < size.Height; row += rows) {
        rows = std::min(rowsPerStrip - row % rowsPerStrip, size.Height - row);
        std::uint64_t asked = rows;
        if (asked % subsamplingVer) asked += subsamplingVer - asked % subsamplingVer;
        asked += row % rowsPerStrip;
        if (asked > std::uint64_t(std::numeric_limits<tmsize_t>::max()) / std::uint64_t(scanline)) return nullptr;
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip_.data(),
                                 tmsize_t(asked) * scanline) == -1)
            return nullptr;
        if (!oneStrip)
            std::memcpy(rows_.data() + std::size_t(row) * rowBytes,
                        strip_.data() + std::size_t(row % rowsPerStrip) * rowBytes, std::size_t(rows) * rowBytes);
    }
    return oneStrip ? strip_.data() : rows_.data();
}

// The file's rows run bottom-up: the page's rows are expanded from the last to
// the first into the band, which is written whenever it is full.
void BilevelPageWriter::WriteFile(const std::filesystem::path& file, PageSize size, const std::uint8_t* rows,
                                  std::size_t rowBytes, bool minIsWhite) {
    platform::TFileStream stream(file, kHeaderSize + 4 * std::uint64_t(size.Width) * size.Height);
    const ExpansionTable& table = TableFor(minIsWhite);
    const std::size_t wholeBytes = size.Width / 8, restPixels = size.Width % 8;
    std::uint8_t* band = band_->Bytes;
    PutHeader(band, size);
    std::size_t filled = kHeaderSize;
    // Rows of one colour (blank lines, margins) are copied whole, which is
    // faster than going through the table byte by byte.
    zeroRow_.assign(size.Width, table.Pixels[0x00][0]);
    oneRow_.assign(size.Width, table.Pixels[0xFF][0]);
    const std::size_t pixelBytes = 4 * std::size_t(size.Width);
    for (std::uint32_t y = size.Height; y-- > 0;) {
        const std::uint8_t* source = rows + std::size_t(y) * rowBytes;
        std::uint8_t* target = band + filled;
        const int uniform = UniformByte(source, wholeBytes, restPixels);
        if (uniform >= 0) {
            std::memcpy(target, uniform ? oneRow_.data() : zeroRow_.data(), pixelBytes);
        } else {
            for (std::size_t i = 0; i < wholeBytes; ++i, target += 32) std::memcpy(target, table.Pixels[source[i]], 32);
            if (restPixels) std::memcpy(target, table.Pixels[source[wholeBytes]], 4 * restPixels);
        }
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
