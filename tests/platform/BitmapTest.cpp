/*
 * Tests TBitmap's pixel memory, resizing, format changes, scan-line bounds, BMP saving and
 * loading, its errors and canvas drawing. The helpers keep every file in one scratch directory and
 * build 54-byte BMP headers, so tests can write hand-made or broken files and compare saved bytes.
 * Tests that reuse a file name overwrite the earlier file.
 */
#include <cstdint>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "FailingClose.h"
#include "platform/Errors.h"
#include "support/FailingReads.h"
#include "support/Scratch.h"

using platform::TBitmap;
using platform::TPixelFormat;

namespace {

// Creates the bitmap subdirectory on every call, so any test may run first.
std::filesystem::path Scratch(const std::string& name) {
    auto dir = ScratchRoot() / "bitmap";
    std::filesystem::create_directories(dir);
    return dir / name;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads four little-endian bytes; the top byte is widened to 32 bits before the 24-bit shift so a
// set high bit cannot overflow a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Lays out a 14-byte file header and a 40-byte info header: magic at 0, file size 54 + dataSize at
// 2, pixel offset 54 at 10, info size 40 at 14, width at 18, height at 22, one plane at 26, bpp at
// 28, compression left 0 at 30 and image size at 34. A negative height keeps its two's-complement
// bits through the cast.
std::vector<std::uint8_t> Header(std::int32_t w, std::int32_t h, int bpp, std::uint32_t dataSize) {
    std::vector<std::uint8_t> b(54, 0);
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    b[26] = 1;
    b[28] = std::uint8_t(bpp);
    put32(34, dataSize);
    return b;
}

}  // namespace

// With 3 pixels of 4 bytes, RowBytes is 12, so in a 2-row bitmap the top row starts at byte 12.
TEST(BitmapTest, NewPixelsAreWhiteAndScanLineZeroIsTheTopRow) {
    TBitmap bmp;
    bmp.SetPixelFormat(TPixelFormat::pf32bit);
    bmp.SetWidth(3);
    bmp.SetHeight(2);
    EXPECT_EQ(bmp.Pixel(2, 1), platform::clWhite);
    bmp.SetPixel(0, 0, 0x112233);
    // Rows are bottom-up: the top row is the last one in memory.
    EXPECT_EQ(bmp.ScanLine(0), bmp.Bits() + bmp.RowBytes());
    EXPECT_EQ(bmp.Bits()[bmp.RowBytes() + 0], 0x11);  // blue
    EXPECT_EQ(bmp.Bits()[bmp.RowBytes() + 2], 0x33);  // red
}

// Shrinking to 2x2 drops pixel (4,3) but keeps (1,1); growing back to 3x3 fills the new cells with
// white. Converting to 32 and then 24 bits must keep the colour value.
TEST(BitmapTest, ResizeKeepsTopLeftAndFormatChangeKeepsColours) {
    TBitmap bmp;
    bmp.SetSize(5, 4);
    bmp.SetPixel(1, 1, 0x010203);
    bmp.SetPixel(4, 3, 0x040506);
    bmp.SetSize(2, 2);
    EXPECT_EQ(bmp.Pixel(1, 1), 0x010203u);
    bmp.SetSize(3, 3);
    EXPECT_EQ(bmp.Pixel(1, 1), 0x010203u);
    EXPECT_EQ(bmp.Pixel(2, 2), platform::clWhite);
    bmp.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(bmp.Pixel(1, 1), 0x010203u);
    bmp.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(bmp.Pixel(1, 1), 0x010203u);
    EXPECT_EQ(bmp.RowBytes(), 12);  // 9 bytes padded to 12
}

// An empty bitmap has no rows, so even index 0 is out of range; valid indices run from 0 to Height
// - 1.
TEST(BitmapTest, ScanLineOutsideTheRowsRaises) {
    TBitmap bmp;
    EXPECT_THROW(bmp.ScanLine(0), platform::EScanLineOutOfRange);
    bmp.SetSize(2, 2);
    EXPECT_THROW(bmp.ScanLine(2), platform::EScanLineOutOfRange);
    EXPECT_THROW(bmp.ScanLine(-1), platform::EScanLineOutOfRange);
    try {
        bmp.ScanLine(5);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Scan line index out of range");
    }
}

// 100 pixels of 4 bytes give 400-byte rows, which need no padding, so 50 rows take 20000 bytes and
// the file is 20054 bytes. All 54 header bytes must match, including compression 0.
TEST(BitmapTest, Saves32BitFileWithTheExactHeader) {
    TBitmap bmp;
    bmp.SetPixelFormat(TPixelFormat::pf32bit);
    bmp.SetSize(100, 50);
    const auto path = Scratch("exact.bmp");
    bmp.SaveToFile(path);
    const auto bytes = ReadAll(path);
    const auto expected = Header(100, 50, 32, 20000);
    ASSERT_EQ(bytes.size(), 54u + 20000u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    EXPECT_EQ(Le32(bytes, 2), 20054u);
}

// Writing to /dev/full fails with no space left; the second case only fails at the close.
TEST(BitmapTest, SavingRaisesTheWriteErrorWhenTheFileIsNotFullyWritten) {
    TBitmap bmp;
    bmp.SetPixelFormat(TPixelFormat::pf32bit);
    bmp.SetSize(100, 50);
    struct Case {
        const char* What;
        std::filesystem::path File;
        bool CloseFails;
    };
    // The disk refuses at the write (or the flush), or only at the close.
    const Case cases[] = {{"full disk", "/dev/full", false}, {"close loses the data", Scratch("lost.bmp"), true}};
    for (const Case& c : cases) {
        try {
            if (c.CloseFails) {
                FailingCloses closes;
                bmp.SaveToFile(c.File);
            } else {
                bmp.SaveToFile(c.File);
            }
            ADD_FAILURE() << c.What << ": no error";
        } catch (const platform::EWriteError& e) {
            EXPECT_STREQ(e.what(), "Stream write error") << c.What;
        }
    }
    // Exactly one failed close shows that the second case really reached the close instead of
    // failing earlier.
    EXPECT_EQ(FailingCloses::Failed(), 1);
}

// Each format must come back with its format, width, the set pixel and white elsewhere.
TEST(BitmapTest, RoundTripsBothFormatsAndTopDownFiles) {
    for (auto format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap bmp;
        bmp.SetPixelFormat(format);
        bmp.SetSize(3, 2);
        bmp.SetPixel(0, 0, 0xABCDEF);
        const auto path = Scratch("roundtrip.bmp");
        bmp.SaveToFile(path);
        TBitmap back;
        back.LoadFromFile(path);
        EXPECT_EQ(back.PixelFormat(), format);
        EXPECT_EQ(back.Width(), 3);
        EXPECT_EQ(back.Pixel(0, 0), 0xABCDEFu);
        EXPECT_EQ(back.Pixel(2, 1), platform::clWhite);
    }
    // A negative height stores the top row first.
    auto bytes = Header(1, -2, 32, 8);
    // One 32-bit pixel per row: because the height is negative, the first row, bytes 1, 2, 3, 0,
    // becomes the top-left pixel 0x010203, and Height reports a positive 2.
    bytes.insert(bytes.end(), {1, 2, 3, 0, 4, 5, 6, 0});
    WriteAll(Scratch("topdown.bmp"), bytes);
    TBitmap topDown;
    topDown.LoadFromFile(Scratch("topdown.bmp"));
    EXPECT_EQ(topDown.Height(), 2);
    EXPECT_EQ(topDown.Pixel(0, 0), 0x010203u);
}

// A bitmap that already has the file's size takes the file's pixels into its
// own memory: every pixel and the file's format must come through all the same.
TEST(BitmapTest, LoadingOverABitmapReplacesEveryPixelAndTheFormat) {
    struct Case {
        TPixelFormat format;
        int width, height;
    };
    // One bitmap is reused across all cases, so a load meets memory of the same size, of another
    // format (32 to 24 and back) or of another shape (5x3 to 6x2).
    TBitmap loaded;
    std::uint32_t noise = 7;
    for (const Case& c : {Case{TPixelFormat::pf32bit, 5, 3}, Case{TPixelFormat::pf32bit, 5, 3},
                          Case{TPixelFormat::pf24bit, 5, 3}, Case{TPixelFormat::pf24bit, 5, 3},
                          Case{TPixelFormat::pf32bit, 5, 3}, Case{TPixelFormat::pf32bit, 6, 2}}) {
        TBitmap saved;
        saved.SetPixelFormat(c.format);
        saved.SetSize(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) saved.SetPixel(x, y, (noise = noise * 1103515245u + 12345u) >> 8);
        saved.SaveToFile(Scratch("over.bmp"));
        loaded.LoadFromFile(Scratch("over.bmp"));
        ASSERT_EQ(loaded.PixelFormat(), c.format);
        ASSERT_EQ(loaded.Width(), c.width);
        ASSERT_EQ(loaded.Height(), c.height);
        // Compares the whole pixel buffers byte for byte, not pixel by pixel.
        EXPECT_EQ(std::vector<std::uint8_t>(loaded.Bits(), loaded.Bits() + loaded.ByteSize()),
                  std::vector<std::uint8_t>(saved.Bits(), saved.Bits() + saved.ByteSize()));
    }
}

// A read over the pixels that fails part-way (a disk error, or the file cut short
// after its header was checked) leaves no picture that is part one file, part
// another: the pixels are read back from the file they came from, or, when that
// file is gone too, dropped. Without a file to read back from, the load reads
// into fresh memory and a failure leaves the bitmap untouched.
TEST(BitmapTest, AReadFailingPartWayLeavesNoMixedPicture) {
    enum class After { Previous, Empty };
    struct Case {
        const char* Name;
        FailingReads::Failure Failure;
        bool ReadBack;
        bool PreviousGone;
        After Expected;
    };
    const Case cases[] = {
        {"disk error", FailingReads::Failure::DiskError, true, false, After::Previous},
        {"cut short", FailingReads::Failure::CutShort, true, false, After::Previous},
        {"previous file gone too", FailingReads::Failure::DiskError, true, true, After::Empty},
        {"nothing to read back from", FailingReads::Failure::CutShort, false, false, After::Previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The seed restarts for every case, so each case saves the same two pictures, which differ
        // from each other because the sequence runs on.
        std::uint32_t noise = 11;
        for (const char* name : {"previous.bmp", "next.bmp"}) {
            TBitmap page;
            page.SetPixelFormat(TPixelFormat::pf32bit);
            page.SetSize(64, 48);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) page.SetPixel(x, y, (noise = noise * 1103515245u + 12345u) >> 8);
            page.SaveToFile(Scratch(name));
        }
        TBitmap bitmap;
        bitmap.LoadFromFile(Scratch("previous.bmp"));
        // Snapshot of the pixels the bitmap must still hold after a failed load.
        const std::vector<std::uint8_t> previous(bitmap.Bits(), bitmap.Bits() + bitmap.ByteSize());
        if (c.PreviousGone) std::filesystem::remove(Scratch("previous.bmp"));
        {
            // Half the pixels arrive.
            FailingReads reads(Scratch("next.bmp"), 54 + previous.size() / 2, c.Failure);
            // The second argument names the file to read the pixels back from; an empty string
            // means there is none.
            EXPECT_THROW(bitmap.LoadFromFile(Scratch("next.bmp"), c.ReadBack ? Scratch("previous.bmp") : ""),
                         platform::EInvalidGraphic);
            // A positive count shows that the injected failure was actually reached rather than
            // the load failing earlier.
            EXPECT_GT(FailingReads::Stopped(), 0);
        }
        // With both files unusable, the bitmap must be left with no size and no pixel memory.
        if (c.Expected == After::Empty) {
            EXPECT_EQ(bitmap.Width(), 0);
            EXPECT_EQ(bitmap.Height(), 0);
            EXPECT_EQ(bitmap.Bits(), nullptr);
            continue;
        }
        ASSERT_EQ(bitmap.Width(), 64);
        ASSERT_EQ(bitmap.Height(), 48);
        EXPECT_EQ(std::vector<std::uint8_t>(bitmap.Bits(), bitmap.Bits() + bitmap.ByteSize()), previous);
    }
}

// An empty file raises nothing and resets an existing 4x4 bitmap to 0x0.
TEST(BitmapTest, EmptyFileLoadsAsNoPixels) {
    WriteAll(Scratch("empty.bmp"), {});
    TBitmap bmp;
    bmp.SetSize(4, 4);
    bmp.LoadFromFile(Scratch("empty.bmp"));
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 0);
}

TEST(BitmapTest, MalformedFilesRaiseInvalidGraphic) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // 10 x 10 x 4 = 400 pixel bytes, but only 399 follow the header.
    auto truncatedPixels = Header(10, 10, 32, 400);
    truncatedPixels.resize(54 + 399);
    // The declared size needs far more pixel bytes than the 16 that follow.
    auto absurd = Header(0x7FFFFFFF, 0x7FFFFFFF, 32, 16);
    absurd.resize(54 + 16);
    auto wrongBpp = Header(1, 1, 8, 4);
    wrongBpp.resize(58);
    auto badMagic = Header(1, 1, 32, 4);
    badMagic.resize(58);
    badMagic[0] = 'X';
    auto compressed = Header(1, 1, 32, 4);
    compressed.resize(58);
    // Byte 30 is the compression field; any value other than 0 is refused.
    compressed[30] = 1;
    auto zeroWidth = Header(0, 1, 32, 0);
    auto offsetLies = Header(1, 1, 32, 4);
    offsetLies.resize(58);
    // Byte 10 is the pixel offset, 200 here, past the end of the 58-byte file.
    offsetLies[10] = 200;
    const Case cases[] = {
        {"short header", {'B', 'M', 1, 2, 3}},  {"truncated pixels", truncatedPixels},
        {"absurd size", absurd},                {"8 bits", wrongBpp},
        {"bad magic", badMagic},                {"compressed", compressed},
        {"zero width", zeroWidth},              {"offset past the end", offsetLies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Scratch("bad.bmp"), c.bytes);
        TBitmap bmp;
        try {
            bmp.LoadFromFile(Scratch("bad.bmp"));
            ADD_FAILURE() << "no error";
        } catch (const platform::EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid");
        }
    }
}

// The message quotes the path and appends the system's error text.
TEST(BitmapTest, MissingFileRaisesTheOpenError) {
    TBitmap bmp;
    const auto path = Scratch("does-not-exist.bmp");
    try {
        bmp.LoadFromFile(path);
        ADD_FAILURE();
    } catch (const platform::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path.string() + "\". No such file or directory");
    }
}

// Rectangle(1,1,6,5) outlines columns 1 to 5 and rows 1 to 4, leaving out the right and bottom
// edges as GDI does, and the clear brush leaves the inside white.
TEST(BitmapTest, RectangleFollowsGdiEdges) {
    TBitmap bmp;
    bmp.SetSize(6, 5);
    bmp.Canvas().Pen.Color = platform::clBlack;
    bmp.Canvas().Brush.Style = platform::TBrushStyle::bsClear;
    bmp.Canvas().Rectangle(1, 1, 6, 5);
    const char* expected[] = {"......", ".#####", ".#...#", ".#...#", ".#####"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(bmp.Pixel(x, y) == platform::clBlack, expected[y][x] == '#') << x << "," << y;
    bmp.SetPixel(0, 4, 0x123456);
    // TransparentColor follows the bottom-left pixel, here (0,4) of a 5-row bitmap.
    EXPECT_EQ(bmp.TransparentColor(), 0x123456u);
}
