#include "workflow/ColourPages.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>

#include "workflow/JpegStrips.h"
#include "workflow/PageRows.h"

namespace {

bool IsColourCompression(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_JPEG:
        return true;
    default:
        return false;
    }
}

// True for a page the RGBA route would read strip by strip, top row first, and
// draw three bytes at a time into opaque pixels; the tags it reads are the ones
// read here. YCbCr is taken only where libjpeg turns it into red, green and blue
// (the RGBA route asks for that too); other YCbCr goes through that route's own
// conversion.
bool IsPlainColourPage(TIFF* tiff, PageSize size, bool& ycbcr) {
    const StripPageTags tags = ReadStripPageTags(tiff);
    ycbcr = tags.Photometric == PHOTOMETRIC_YCBCR && tags.Compression == COMPRESSION_JPEG;
    if (tags.Tiled || !tags.HasPhotometric || tags.Width != size.Width || tags.Height != size.Height ||
        tags.Bits != 8 || tags.Samples != 3 || tags.ExtraSamples != 0 || tags.Planar != PLANARCONFIG_CONTIG ||
        tags.Orientation != ORIENTATION_TOPLEFT || !IsColourCompression(tags.Compression) ||
        (tags.Photometric != PHOTOMETRIC_RGB && !ycbcr))
        return false;
    return RgbaRouteTakes(tiff);
}

}  // namespace

bool WriteColourPage(PageRowWriter& writer, TIFF* tiff, PageSize size, const platform::FilePlace& file) {
    bool ycbcr = false;
    if (!IsPlainColourPage(tiff, size, ycbcr)) return false;
    if (ycbcr && !TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
    if (ycbcr) {
        // Straight from libjpeg where it decodes the strips as libtiff would;
        // otherwise (the file then removed) through libtiff's codec below.
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        JpegStrips strips(tiff, size);
        if (writer.WriteDecoded(size, rowsPerStrip, file, strips)) return true;
    }
    const std::size_t rowBytes = 3 * std::size_t(size.Width);
    // The RGBA route makes each pixel opaque; the bitmap keeps blue first.
    const std::uint32_t width = size.Width;
    return writer.Write(tiff, size, rowBytes, file, [width](const std::uint8_t* source, std::uint8_t* target) {
        // Four bytes are read at once (a whole word is quicker than three bytes
        // and shuffles in one step): the last pixel, whose fourth byte may lie
        // past the rows, is read byte by byte.
        for (std::uint32_t x = 1; x < width; ++x, source += 3, target += 4) {
            std::uint32_t word;
            std::memcpy(&word, source, 4);  // red, green, blue, next byte
            word = (__builtin_bswap32(word) >> 8) | 0xFF000000u;
            std::memcpy(target, &word, 4);
        }
        const std::uint8_t last[4] = {source[2], source[1], source[0], 0xFF};
        std::memcpy(target, last, 4);
    });
}
