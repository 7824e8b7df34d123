#include "workflow/ColourPages.h"

#include <tiffio.h>

#include <cstdint>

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
    std::uint16_t bits = 0, samples = 0, photometric = 0, orientation = 0, compression = 0, planar = 0;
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
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    ycbcr = photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG;
    if (width != size.Width || height != size.Height || bits != 8 || samples != 3 || extraCount != 0 ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT || !IsColourCompression(compression) ||
        (photometric != PHOTOMETRIC_RGB && !ycbcr))
        return false;
    char message[1024];  // libtiff's message buffer size
    return TIFFRGBAImageOK(tiff, message) != 0;
}

}  // namespace

bool WriteColourPage(PageRowWriter& writer, TIFF* tiff, PageSize size, const std::filesystem::path& file) {
    bool ycbcr = false;
    if (!IsPlainColourPage(tiff, size, ycbcr)) return false;
    if (ycbcr && !TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
    const std::size_t rowBytes = 3 * std::size_t(size.Width);
    const std::uint8_t* rows = writer.DecodeRows(tiff, size, rowBytes);
    if (!rows) return false;
    // The RGBA route makes each pixel opaque; the bitmap keeps blue first.
    writer.WriteFile(file, size, [&](std::uint32_t y, std::uint8_t* target) {
        const std::uint8_t* source = rows + std::size_t(y) * rowBytes;
        for (std::uint32_t x = 0; x < size.Width; ++x, source += 3, target += 4) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = 0xFF;
        }
    });
    return true;
}
