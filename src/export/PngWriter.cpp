/*
 * Writes a PNG in one pass: the signature and IHDR, then every row Sub-filtered and deflated
 * through IdatStream, then IEND. IdatStream turns each full output buffer into an IDAT chunk, and
 * what remains at the finish into one last chunk. WriteChunk frames each chunk with a big-endian
 * length and a CRC.
 */
#include "export/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "platform/FileStream.h"
#include "platform/Errors.h"

namespace {

constexpr std::size_t kIdatSize = 65535;

void PutBigEndian32(std::uint8_t* p, std::uint32_t value) {
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

void WriteChunk(platform::TFileStream& file, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    PutBigEndian32(head, std::uint32_t(size));
    std::copy(type, type + 4, head + 4);
    // The CRC covers the type and the data but not the length, hence it starts at head + 4.
    uLong crc = crc32(0L, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, uInt(size));
    std::uint8_t tail[4];
    PutBigEndian32(tail, std::uint32_t(crc));
    file.WriteBuffer(head, sizeof head);
    if (size > 0) file.WriteBuffer(data, size);
    file.WriteBuffer(tail, sizeof tail);
}

// deflate's stream, freed on every path.
class Deflater {
public:
    Deflater() {
        // Level 7, a 32 KB window and memory level 8; a positive window size gives the zlib
        // wrapper PNG expects.
        if (deflateInit2(&stream_, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw platform::EOutOfMemory();
    }
    ~Deflater() { deflateEnd(&stream_); }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
};

// Feeds the compressor and turns every full output buffer into one IDAT chunk.
class IdatStream {
public:
    // Reset runs in the body, after buffer_ exists, to point deflate's output at it.
    explicit IdatStream(platform::TFileStream& file) : file_(file), buffer_(kIdatSize) { Reset(); }

    void Compress(const std::uint8_t* data, std::size_t size, int flush) {
        z_stream& zs = deflater_.Stream();
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = uInt(size);
        for (;;) {
            const int result = deflate(&zs, flush);
            if (result == Z_STREAM_ERROR) throw platform::EOutOfMemory();
            // A full buffer is written at once and deflate is called again, as it may hold more
            // output than fitted.
            if (zs.avail_out == 0) {
                WriteChunk(file_, "IDAT", buffer_.data(), buffer_.size());
                Reset();
                continue;
            }
            // Otherwise the call is done once all input is taken; on Z_FINISH it is done only when
            // deflate reports the stream's end.
            if (flush == Z_FINISH ? result == Z_STREAM_END : zs.avail_in == 0) break;
        }
        // What the finish left in the buffer becomes the last, shorter IDAT; an empty buffer
        // writes none.
        if (flush == Z_FINISH && zs.avail_out < buffer_.size())
            WriteChunk(file_, "IDAT", buffer_.data(), buffer_.size() - zs.avail_out);
    }

private:
    void Reset() {
        deflater_.Stream().next_out = buffer_.data();
        deflater_.Stream().avail_out = uInt(buffer_.size());
    }
    platform::TFileStream& file_;
    Deflater deflater_;
    std::vector<std::uint8_t> buffer_;
};

// One row as PNG stores it: the filter type Sub, then each byte of red, green,
// blue minus the byte three places to its left.
void FilterRowSub(const std::uint8_t* pixels, int width, int bytesPerPixel, std::uint8_t* out) {
    *out++ = 1;
    // The first pixel's left neighbour counts as 0. Example: red 200 then 50 is stored as 200 and
    // 106, since 50 − 200 wraps mod 256.
    std::uint8_t r = 0, g = 0, b = 0;
    for (int x = 0; x < width; ++x, pixels += bytesPerPixel, out += 3) {
        // Memory holds blue, green, red; PNG wants red, green, blue.
        out[0] = std::uint8_t(pixels[2] - r);
        out[1] = std::uint8_t(pixels[1] - g);
        out[2] = std::uint8_t(pixels[0] - b);
        r = pixels[2];
        g = pixels[1];
        b = pixels[0];
    }
}

}  // namespace

void WritePngFile(const platform::TBitmap& bitmap, const platform::FilePlace& fileName) {
    platform::TFileStream file(fileName);
    static constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    file.WriteBuffer(kSignature, sizeof kSignature);

    std::uint8_t header[13] = {};
    PutBigEndian32(header, std::uint32_t(bitmap.Width()));
    PutBigEndian32(header + 4, std::uint32_t(bitmap.Height()));
    header[8] = 8;  // bits a sample
    header[9] = 2;  // colour type: RGB
    WriteChunk(file, "IHDR", header, sizeof header);

    IdatStream idat(file);
    const int bytesPerPixel = bitmap.BitsPerPixel() / 8;
    std::vector<std::uint8_t> row(1 + std::size_t(bitmap.Width()) * 3);
    for (int y = 0; y < bitmap.Height(); ++y) {
        FilterRowSub(bitmap.ScanLine(y), bitmap.Width(), bytesPerPixel, row.data());
        idat.Compress(row.data(), row.size(), Z_NO_FLUSH);
    }
    idat.Compress(nullptr, 0, Z_FINISH);

    WriteChunk(file, "IEND", nullptr, 0);
    file.Close();
}
