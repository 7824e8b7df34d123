#include "workflow/JpegStrips.h"

#include <tiffio.h>

#include <new>
#include <vector>

#include "platform/JpegErrorTrap.h"

namespace {

// libjpeg's warnings are only counted (a warning fails the call); none is shown.
void KeepQuiet(j_common_ptr) {}

// libtiff reads a strip of more than 1 MiB only up to ten times the decoded
// size of a whole strip plus 4 KiB (a guard against byte counts that would
// exhaust memory); such a strip then decodes from its first bytes only, or not
// at all. The same arithmetic as libtiff's, to the byte.
bool LibtiffReadsInPart(std::uint64_t stored, tmsize_t decodedStripSize) {
    return stored > 1024 * 1024 && decodedStripSize != 0 &&
           (stored - 4096) / 10 > static_cast<std::uint64_t>(decodedStripSize);
}

}  // namespace

struct JpegStrips::Decoder {
    jpeg_decompress_struct Info{};
    platform::JpegErrorTrap Errors{};
    TIFF* Tiff = nullptr;
    PageSize Size{};
    std::uint16_t SamplingAcross = 0, SamplingDown = 0;
    std::uint64_t FileSize = 0;
    tmsize_t DecodedStripSize = 0;
    std::vector<std::uint8_t> Stored;  // the strip's bytes as stored
    bool Usable = false;

    bool Clean() const { return Errors.Manager.num_warnings == 0; }
};

JpegStrips::JpegStrips(TIFF* tiff, PageSize size) : decoder_(std::make_unique<Decoder>()) {
    Decoder& d = *decoder_;
    d.Tiff = tiff;
    d.Size = size;
    d.FileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    // As libtiff's codec sees it: red, green and blue, three bytes a pixel.
    d.DecodedStripSize = TIFFStripSize(tiff);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &d.SamplingAcross, &d.SamplingDown);
    d.Info.err = d.Errors.Install();
    d.Errors.Manager.output_message = KeepQuiet;
    if (setjmp(d.Errors.Jump)) return;
    jpeg_create_decompress(&d.Info);
    // Tables kept for the whole page, as the strips of a page share them.
    std::uint32_t tableBytes = 0;
    void* tables = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tableBytes, &tables)) {
        jpeg_mem_src(&d.Info, static_cast<const unsigned char*>(tables), tableBytes);
        if (jpeg_read_header(&d.Info, FALSE) != JPEG_HEADER_TABLES_ONLY) return;
    }
    d.Usable = d.Clean();
}

JpegStrips::~JpegStrips() { jpeg_destroy_decompress(&decoder_->Info); }

bool JpegStrips::StartStrip(std::uint32_t strip, std::uint32_t rows) {
    Decoder& d = *decoder_;
    if (!d.Usable || strip >= TIFFNumberOfStrips(d.Tiff)) return false;
    const std::uint64_t stored = TIFFGetStrileByteCount(d.Tiff, strip);
    // A strip libtiff reads only in part is left to it, and never held here.
    if (stored == 0 || stored > d.FileSize || LibtiffReadsInPart(stored, d.DecodedStripSize)) return false;
    try {
        d.Stored.resize(std::size_t(stored));
    } catch (const std::bad_alloc&) {
        return false;  // libtiff's codec then reports it as it does
    }
    if (TIFFReadRawStrip(d.Tiff, strip, d.Stored.data(), tmsize_t(stored)) != tmsize_t(stored)) return false;

    jpeg_decompress_struct& info = d.Info;
    if (setjmp(d.Errors.Jump)) return false;
    jpeg_abort_decompress(&info);  // what the last strip left, tables aside
    jpeg_mem_src(&info, d.Stored.data(), static_cast<unsigned long>(d.Stored.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (info.image_width != d.Size.Width || info.image_height != rows || info.num_components != 3 ||
        info.data_precision != 8 || info.progressive_mode || jpeg_has_multiple_scans(&info) ||
        info.comp_info[0].h_samp_factor != d.SamplingAcross || info.comp_info[0].v_samp_factor != d.SamplingDown)
        return false;
    for (int c = 1; c < 3; ++c)
        if (info.comp_info[c].h_samp_factor != 1 || info.comp_info[c].v_samp_factor != 1) return false;
    // libtiff takes the components as YCbCr, whatever markers the strip has.
    info.jpeg_color_space = JCS_YCbCr;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    return info.output_width == d.Size.Width && info.output_height == rows && info.output_components == 4 &&
           d.Clean();
}

bool JpegStrips::ReadRows(std::uint8_t* const* targets, std::uint32_t count) {
    Decoder& d = *decoder_;
    if (setjmp(d.Errors.Jump)) return false;
    for (std::uint32_t done = 0; done < count;) {
        const JDIMENSION read = jpeg_read_scanlines(&d.Info, const_cast<JSAMPARRAY>(targets + done), count - done);
        if (read == 0) return false;
        done += read;
    }
    return d.Clean();
}

bool JpegStrips::EndStrip() {
    Decoder& d = *decoder_;
    if (setjmp(d.Errors.Jump)) return false;
    return jpeg_finish_decompress(&d.Info) && d.Clean();
}
