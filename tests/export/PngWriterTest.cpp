/*
 * Checks WritePngFile's output byte by byte, using zlib as the yardstick. ReadChunks walks the
 * written file's length-type-data-CRC records after the 8-byte signature. ImageData joins the IDAT
 * payloads so they can be compared with a stream compressed here from SubFilteredRows. The tests
 * pin the chunk sequence and header fields, the filter and deflate settings, and the 65535-byte
 * IDAT split. They also check colour fidelity whatever each pixel's fourth byte holds, equal
 * output from 24- and 32-bit pages, and the exception types for create and write failures.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "ExportTestSupport.h"
#include "export/PngWriter.h"
#include "platform/Errors.h"
#include "support/Scratch.h"

namespace {

// One parsed chunk; CrcMatches records whether the stored CRC equals the one computed here.
struct Chunk {
    std::string Type;
    std::vector<std::uint8_t> Data;
    bool CrcMatches;
};

// Every chunk after the signature, as the file lays them out.
std::vector<Chunk> ReadChunks(const std::vector<std::uint8_t>& file) {
    std::vector<Chunk> chunks;
    // 8 skips the signature; each chunk adds 12 bytes of framing (length, type, CRC) around its
    // data.
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = BigEndian32(&file[at]);
        // A length running past the end stops parsing, and the check after the loop then reports
        // the leftover bytes.
        if (at + 12 + length > file.size()) break;
        Chunk chunk;
        chunk.Type.assign(file.begin() + at + 4, file.begin() + at + 8);
        chunk.Data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        // The PNG CRC covers the type and data but not the length, hence the start at at + 4 over
        // length + 4 bytes.
        const uLong crc = crc32(0L, &file[at + 4], uInt(length + 4));
        chunk.CrcMatches = crc == BigEndian32(&file[at + 8 + length]);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    // at equals the size only when the chunks tile the file exactly; truncation or trailing bytes
    // leave it short.
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    return chunks;
}

// Concatenates IDAT payloads in file order, since one deflate stream may be split over several
// chunks.
std::vector<std::uint8_t> ImageData(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> data;
    for (const Chunk& chunk : chunks)
        if (chunk.Type == "IDAT") data.insert(data.end(), chunk.Data.begin(), chunk.Data.end());
    return data;
}

// The rows the stream should hold: filter byte 1, then red, green, blue each
// minus the byte three places before it.
std::vector<std::uint8_t> SubFilteredRows(const platform::TBitmap& page) {
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < page.Height(); ++y) {
        rows.push_back(1);
        // The byte left of the first pixel counts as 0, so the first pixel's bytes go in
        // unchanged.
        platform::TColor left = 0;
        for (int x = 0; x < page.Width(); ++x) {
            const platform::TColor c = page.Pixel(x, y);
            // The uint8_t cast wraps the difference modulo 256: red 10 after red 250 gives 16.
            // Shifts 0, 8 and 16 take red, green and blue, as the decode test maps them.
            for (int shift : {0, 8, 16}) rows.push_back(std::uint8_t((c >> shift) - (left >> shift)));
            left = c;
        }
    }
    return rows;
}

class PngWriterTest : public ::testing::Test {
protected:
    // Named after the running test so tests do not overwrite each other's output; the folder is
    // created but not emptied.
    std::filesystem::path Target() {
        const auto folder = ScratchRoot() / "png";
        std::filesystem::create_directories(folder);
        return folder / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png");
    }
};

TEST_F(PngWriterTest, HoldsSignatureHeaderDataAndEndOnly) {
    const auto page = PhotoLikePage(97, 61);
    const auto path = Target();
    WritePngFile(*page, path);
    const std::vector<std::uint8_t> file = ReadBytes(path);

    const std::vector<std::uint8_t> signature = {137, 80, 78, 71, 13, 10, 26, 10};
    ASSERT_GE(file.size(), 8u);
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
    const std::vector<Chunk> chunks = ReadChunks(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].Type, "IHDR");
    // Width 97 and height 61 as big-endian 32-bit values, bit depth 8, colour type 2 (RGB without
    // alpha), then compression, filter and interlace methods 0.
    EXPECT_EQ(chunks[0].Data, (std::vector<std::uint8_t>{0, 0, 0, 97, 0, 0, 0, 61, 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].Type, "IDAT");
    EXPECT_EQ(chunks[2].Type, "IEND");
    EXPECT_TRUE(chunks[2].Data.empty());
    for (const Chunk& chunk : chunks) EXPECT_TRUE(chunk.CrcMatches) << chunk.Type;
}

TEST_F(PngWriterTest, StreamIsSubRowsDeflatedAtLevelSevenWithTheDefaultWindowAndMemory) {
    const auto page = PhotoLikePage(300, 200);
    const auto path = Target();
    WritePngFile(*page, path);
    const std::vector<std::uint8_t> rows = SubFilteredRows(*page);

    // compress2 is deflate with window bits 15, memory level 8 and the default
    // strategy: the same stream comes out only with the same settings.
    std::vector<std::uint8_t> expected(compressBound(uLong(rows.size())));
    uLongf size = uLongf(expected.size());
    ASSERT_EQ(compress2(expected.data(), &size, rows.data(), uLong(rows.size()), 7), Z_OK);
    expected.resize(size);
    // Equal bytes need the same filtered rows, level and deflate settings; other settings could
    // decode to the same rows yet fail here.
    EXPECT_EQ(ImageData(ReadChunks(ReadBytes(path))), expected);
}

TEST_F(PngWriterTest, LongDataIsCutIntoFullIdatChunksAndARest) {
    // Noise does not compress: about 1.2 MB of data, many chunks.
    const auto page = NoisyPage(640, 640, 7);
    const auto path = Target();
    WritePngFile(*page, path);
    const std::vector<Chunk> chunks = ReadChunks(ReadBytes(path));

    // At least IHDR, two IDATs and IEND.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().Type, "IHDR");
    EXPECT_EQ(chunks.back().Type, "IEND");
    const std::size_t idatCount = chunks.size() - 2;
    // More than 15 IDATs means the compressed data passed 15 x 65535 bytes.
    EXPECT_GT(idatCount, 15u);
    for (std::size_t i = 1; i <= idatCount; ++i) {
        EXPECT_EQ(chunks[i].Type, "IDAT");
        // Every IDAT but the last must hold exactly 65535 bytes; the last holds the non-empty
        // rest.
        if (i < idatCount) EXPECT_EQ(chunks[i].Data.size(), 65535u) << "chunk " << i;
        else EXPECT_TRUE(chunks[i].Data.size() > 0 && chunks[i].Data.size() <= 65535u);
    }
}

TEST_F(PngWriterTest, DecodesToExactlyThePageColoursFullyOpaque) {
    // The fourth byte of each 32-bit pixel is set to none, half and full in turn; the decoded
    // colours must be the same opaque ones each time.
    for (const std::uint8_t fourth : {0x00, 0x80, 0xFF}) {
        auto page = NoisyPage(123, 45);
        for (int y = 0; y < page->Height(); ++y)
            for (int x = 0; x < page->Width(); ++x) page->ScanLine(y)[x * 4 + 3] = fourth;
        const auto path = Target();
        WritePngFile(*page, path);
        const QImage decoded = DecodeWithQt(path);
        ASSERT_FALSE(decoded.isNull());
        ASSERT_EQ(decoded.size(), QSize(123, 45));
        int wrong = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 123; ++x) {
                const platform::TColor c = page->Pixel(x, y);
                // Red, green and blue come from the low, middle and high bytes of TColor, and
                // alpha must be 255.
                if (decoded.pixel(x, y) != qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "fourth bytes " << int(fourth);
    }
}

TEST_F(PngWriterTest, TwentyFourBitBitmapsWriteTheSameColours) {
    auto page = NoisyPage(33, 17, 3);
    const auto path32 = Target().replace_extension(".32.png");
    WritePngFile(*page, path32);
    // After the switch to 24 bits the rows hold three bytes per pixel; equal files show the pixel
    // format has no effect on the output.
    page->SetPixelFormat(platform::TPixelFormat::pf24bit);
    const auto path24 = Target().replace_extension(".24.png");
    WritePngFile(*page, path24);
    EXPECT_EQ(ReadBytes(path32), ReadBytes(path24));
}

TEST_F(PngWriterTest, ReportsAFileThatCannotBeCreated) {
    // A plain file used as a folder makes the create fail with Not a directory.
    const auto blocker = Target().replace_extension(".file");
    WriteBytes(blocker, {1});
    const auto path = blocker / "page.png";
    const auto page = PhotoLikePage(8, 8);
    try {
        WritePngFile(*page, path);
        FAIL() << "no error";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path.string() + "\". Not a directory");
    }
}

TEST_F(PngWriterTest, ReportsADiskThatRefusesTheData) {
    const auto page = PhotoLikePage(64, 64);
    // /dev/full opens but refuses every write, so this exercises the write error rather than the
    // create error.
    EXPECT_THROW(WritePngFile(*page, "/dev/full"), platform::EWriteError);
}

}  // namespace
