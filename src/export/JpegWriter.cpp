#include "export/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/JpegErrorTrap.h"

namespace {

void IgnoreMessage(j_common_ptr, int) {}

// A destination that grows one malloc'd block; plain data, so a jump out of
// libjpeg leaves nothing behind that the caller cannot free.
struct MemoryDestination {
    jpeg_destination_mgr manager;
    JOCTET* data;
    std::size_t capacity;
    std::size_t size;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->manager.next_output_byte = dest->data;
    dest->manager.free_in_buffer = dest->capacity;
}

boolean GrowDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const std::size_t grown = dest->capacity * 2;
    auto* data = static_cast<JOCTET*>(std::realloc(dest->data, grown));
    if (!data) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest->data = data;
    dest->manager.next_output_byte = data + dest->capacity;
    dest->manager.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->size = dest->capacity - dest->manager.free_in_buffer;
}

// Compresses the bitmap into dest. Returns 0, or libjpeg's message number.
// Nothing here has a destructor: error_exit jumps straight back into it.
int Compress(const platform::TBitmap& bitmap, MemoryDestination* dest) {
    jpeg_compress_struct cinfo;
    // A fatal error jumps back here; the code is returned after the clean-up.
    platform::JpegErrorTrap trap;
    cinfo.err = trap.Install();
    trap.Manager.emit_message = IgnoreMessage;
    if (setjmp(trap.Jump)) {
        const int code = trap.Manager.msg_code;
        jpeg_destroy_compress(&cinfo);
        return code;
    }
    jpeg_create_compress(&cinfo);
    dest->manager.init_destination = InitDestination;
    dest->manager.empty_output_buffer = GrowDestination;
    dest->manager.term_destination = TermDestination;
    cinfo.dest = &dest->manager;

    cinfo.image_width = JDIMENSION(bitmap.Width());
    cinfo.image_height = JDIMENSION(bitmap.Height());
    // libjpeg-turbo takes the bitmap's own rows, blue, green, red (and the
    // fourth byte, which it skips), and makes the same file as from red, green
    // and blue rows.
    const bool fourBytes = bitmap.PixelFormat() == platform::TPixelFormat::pf32bit;
    cinfo.input_components = fourBytes ? 4 : 3;
    cinfo.in_color_space = fourBytes ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);

    for (int y = 0; y < bitmap.Height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

}  // namespace

namespace {

// The compressed file in the destination's own block, freed however we leave.
class CompressedJpeg {
public:
    explicit CompressedJpeg(const platform::TBitmap& bitmap) {
        // A start of about a tenth of the pixel data spares most of the regrowing.
        dest_.capacity = std::max<std::size_t>(65536, std::size_t(bitmap.Width()) * bitmap.Height() * 3 / 10);
        dest_.data = static_cast<JOCTET*>(std::malloc(dest_.capacity));
        if (!dest_.data) throw platform::EOutOfMemory();
        const int error = Compress(bitmap, &dest_);
        if (error != 0) {
            std::free(dest_.data);
            throw platform::EJPEG(error);
        }
    }
    ~CompressedJpeg() { std::free(dest_.data); }
    CompressedJpeg(const CompressedJpeg&) = delete;
    CompressedJpeg& operator=(const CompressedJpeg&) = delete;

    const std::uint8_t* Data() const { return dest_.data; }
    std::size_t Size() const { return dest_.size; }

private:
    MemoryDestination dest_{};
};

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const platform::TBitmap& bitmap) {
    const CompressedJpeg jpeg(bitmap);
    return std::vector<std::uint8_t>(jpeg.Data(), jpeg.Data() + jpeg.Size());
}

void WriteJpegFile(const platform::TBitmap& bitmap, const platform::FilePlace& fileName) {
    platform::TFileStream file(fileName);
    const CompressedJpeg jpeg(bitmap);
    file.WriteBuffer(jpeg.Data(), jpeg.Size());
    file.Close();
}
