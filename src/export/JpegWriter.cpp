#include "export/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "export/OutputFile.h"
#include "platform/Errors.h"

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return.
// An exception cannot travel through libjpeg's C frames, so error_exit jumps
// back to the one C-style routine below, which cleans up and returns the code.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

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
int Compress(const platform::TBitmap& bitmap, MemoryDestination* dest, JSAMPLE* row) {
    jpeg_compress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpOnError;
    trap.manager.emit_message = IgnoreMessage;
    if (setjmp(trap.jump)) {
        const int code = trap.manager.msg_code;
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
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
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

    const int bytesPerPixel = bitmap.BitsPerPixel() / 8;
    const int width = bitmap.Width();
    JSAMPROW rows[1] = {row};
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* source = bitmap.ScanLine(y);
        JSAMPLE* target = row;
        for (int x = 0; x < width; ++x, source += bytesPerPixel, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const platform::TBitmap& bitmap) {
    std::vector<JSAMPLE> row(std::size_t(bitmap.Width()) * 3 + 1);
    // A start of about a tenth of the pixel data spares most of the regrowing.
    MemoryDestination dest{};
    dest.capacity = std::max<std::size_t>(65536, std::size_t(bitmap.Width()) * bitmap.Height() * 3 / 10);
    dest.data = static_cast<JOCTET*>(std::malloc(dest.capacity));
    if (!dest.data) throw platform::EOutOfMemory();
    const int error = Compress(bitmap, &dest, row.data());
    std::vector<std::uint8_t> file;
    if (error == 0) {
        try {
            file.assign(dest.data, dest.data + dest.size);
        } catch (...) {
            std::free(dest.data);
            throw;
        }
    }
    std::free(dest.data);
    if (error != 0) throw platform::EJPEG(error);
    return file;
}

void WriteJpegFile(const platform::TBitmap& bitmap, const std::filesystem::path& fileName) {
    OutputFile file(fileName);
    const std::vector<std::uint8_t> data = EncodeJpeg(bitmap);
    file.Write(data.data(), data.size());
    file.Close();
}
