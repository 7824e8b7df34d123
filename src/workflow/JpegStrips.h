#pragma once
// Strips of JPEG-coded YCbCr decoded by libjpeg straight into the page bitmap's
// 32-bit pixels, blue first, for PageRowWriter::WriteDecoded. libtiff's own JPEG
// codec gives its red, green and blue a row at a time, which then have to be
// reordered into the bitmap's pixels: a third of the time of decoding such a page.
#include <cstdint>
#include <memory>

#include "workflow/PageDecoding.h"
#include "workflow/PageRows.h"

class JpegStrips final : public StripRowSource {
public:
    // For the current page of `tiff`, of `size`, read as red, green and blue
    // from YCbCr subsampled by the page's YCbCrSubsampling (libtiff's codec set
    // to give red, green and blue already). Decodes only what libtiff's codec
    // decodes exactly so: anything it would read otherwise or warn about (a
    // strip of another size, other sampling, several scans, data that libjpeg
    // finds wanting, a strip libtiff reads only in part) makes a call return
    // false, and the page is then left to libtiff.
    JpegStrips(TIFF* tiff, PageSize size);
    ~JpegStrips() override;
    JpegStrips(const JpegStrips&) = delete;
    JpegStrips& operator=(const JpegStrips&) = delete;

    bool StartStrip(std::uint32_t strip, std::uint32_t rows) override;
    bool ReadRows(std::uint8_t* const* targets, std::uint32_t count) override;
    bool EndStrip() override;

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
};
