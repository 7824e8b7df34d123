#include "workflow/BilevelPages.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "workflow/PageRows.h"

namespace {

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
    const StripPageTags tags = ReadStripPageTags(tiff);
    if (tags.Tiled || !tags.HasPhotometric || tags.Width != size.Width || tags.Height != size.Height ||
        tags.Bits != 1 || tags.Samples != 1 || tags.ExtraSamples != 0 || tags.Orientation != ORIENTATION_TOPLEFT ||
        !IsBilevelCompression(tags.Compression) ||
        (tags.Photometric != PHOTOMETRIC_MINISWHITE && tags.Photometric != PHOTOMETRIC_MINISBLACK))
        return false;
    if (!RgbaRouteTakes(tiff)) return false;
    minIsWhite = tags.Photometric == PHOTOMETRIC_MINISWHITE;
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

}  // namespace

bool WriteBilevelPage(PageRowWriter& writer, TIFF* tiff, PageSize size, const platform::FilePlace& file) {
    bool minIsWhite = false;
    if (!IsPlainBilevelPage(tiff, size, minIsWhite)) return false;
    const std::size_t rowBytes = (std::size_t(size.Width) + 7) / 8;
    const ExpansionTable& table = TableFor(minIsWhite);
    const std::size_t wholeBytes = size.Width / 8, restPixels = size.Width % 8;
    // Rows of one colour (blank lines, margins) are copied whole, which is
    // faster than going through the table byte by byte.
    const std::vector<std::uint32_t> zeroRow(size.Width, table.Pixels[0x00][0]);
    const std::vector<std::uint32_t> oneRow(size.Width, table.Pixels[0xFF][0]);
    const std::size_t pixelBytes = 4 * std::size_t(size.Width);
    return writer.Write(tiff, size, rowBytes, file, [&](const std::uint8_t* source, std::uint8_t* target) {
        const int uniform = UniformByte(source, wholeBytes, restPixels);
        if (uniform >= 0) {
            std::memcpy(target, uniform ? oneRow.data() : zeroRow.data(), pixelBytes);
        } else {
            for (std::size_t i = 0; i < wholeBytes; ++i, target += 32) std::memcpy(target, table.Pixels[source[i]], 32);
            if (restPixels) std::memcpy(target, table.Pixels[source[wholeBytes]], 4 * restPixels);
        }
    });
}
