/*
 * Writes a bitmap as a one-image GIF: the size is checked first, then the file is made, the
 * palette built and padded, the header put, and each row dithered to indices and fed to the LZW
 * encoder. The encoder appends into out, which is written and emptied once it passes 1 MiB after a
 * row, so memory stays near that size however tall the image.
 */
#include "export/GifWriter.h"

#include <cstdint>
#include <vector>

#include "export/FloydSteinberg.h"
#include "export/LzwEncoder.h"
#include "export/OctreeQuantizer.h"
#include "platform/FileStream.h"
#include "platform/Errors.h"

namespace {

constexpr int kTableSize = 256;
constexpr std::size_t kFlushSize = std::size_t(1) << 20;

// Low byte first: 300 gives 0x2C then 0x01; a value above 65535 would lose its high bits.
void Put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

// Header, logical screen descriptor, image descriptor and local colour table.
void PutHeader(std::vector<std::uint8_t>& out, int width, int height, const std::vector<RgbColor>& table) {
    for (char c : {'G', 'I', 'F', '8', '7', 'a'}) out.push_back(std::uint8_t(c));
    Put16(out, width);
    Put16(out, height);
    out.push_back(0x77);  // no global table; colour resolution 8 bits
    out.push_back(0);     // background colour index
    out.push_back(0);     // pixel aspect ratio
    out.push_back(0x2C);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, width);
    Put16(out, height);
    out.push_back(0x87);  // local table of 256 entries, not interlaced, not sorted
    for (const RgbColor& c : table) {
        out.push_back(c.Red);
        out.push_back(c.Green);
        out.push_back(c.Blue);
    }
    out.push_back(8);  // LZW minimum code size
}

}  // namespace

void WriteGifFile(const platform::TBitmap& bitmap, const platform::FilePlace& fileName) {
    if (bitmap.Width() > kLargestGifSide || bitmap.Height() > kLargestGifSide)
        throw platform::EPlatformError(kPageTooLargeForGif);
    platform::TFileStream file(fileName);

    std::vector<RgbColor> table = OctreePalette(bitmap, kTableSize);
    // Padding with black to 256 entries keeps the table as long as the size the 0x87 byte
    // declares.
    table.resize(kTableSize, RgbColor{0, 0, 0});

    std::vector<std::uint8_t> out;
    out.reserve(kFlushSize + 4096);
    PutHeader(out, bitmap.Width(), bitmap.Height(), table);

    FloydSteinbergMapper mapper(table, bitmap.Width());
    LzwEncoder lzw(out);
    // The mapper reads three colour bytes at this stride, so any fourth byte is stepped over.
    const int bytesPerPixel = bitmap.BitsPerPixel() / 8;
    std::vector<std::uint8_t> indices(std::size_t(bitmap.Width()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        mapper.MapRow(bitmap.ScanLine(y), bytesPerPixel, indices.data());
        lzw.Add(indices.data(), indices.size());
        if (out.size() >= kFlushSize) {
            file.WriteBuffer(out.data(), out.size());
            out.clear();
        }
    }
    lzw.Finish();
    // 0x3B is the GIF trailer, placed after the encoder's zero-length block.
    out.push_back(0x3B);
    file.WriteBuffer(out.data(), out.size());
    file.Close();
}
