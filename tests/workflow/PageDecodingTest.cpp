// Decoding TIFF pages into page bitmaps, without a window.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "support/TiffFixtures.h"
#include "workflow/PageDecoding.h"
#include "support/Scratch.h"

using namespace tiff_fixtures;
using platform::TBitmap;

namespace {

// Red and Blue keep their strong channel at opposite ends of the pixel, so a red and blue exchange
// shows up as the wrong colour. Grey has three equal channels and reads the same in either order.
constexpr Rgba Red{0xE0, 0x10, 0x10, 255};
constexpr Rgba Blue{0x10, 0x10, 0xE0, 255};
constexpr Rgba Grey{0x80, 0x80, 0x80, 255};

// Each test works in its own scratch folder, named after the test and emptied first, so files left
// by an earlier run are never read back as if this run had written them.
class PageDecodingTest : public ::testing::Test {
protected:
    PageDecodingTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = ScratchRoot() / "PageDecoding" / info->name();
        // Removing the folder before creating it matters to tests that check a file is absent:
        // HugeFirstPageRaisesOutOfMemory would otherwise see a 0.bmp left by an earlier run.
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }

    // Every page of the file, decoded as the open decodes them (one bitmap for
    // all pages in turn), read back from the page bitmap files.
    std::vector<std::unique_ptr<TBitmap>> DecodeAll(const std::filesystem::path& file) {
        // An empty vector means the file did not open; callers assert on the size, so such a file
        // fails them rather than passing with nothing checked.
        std::vector<std::unique_ptr<TBitmap>> bitmaps;
        auto tiff = PageTiff::Open(file);
        if (!tiff) return bitmaps;
        const auto folder = Dir / "pages";
        // The folder is emptied on every call because tests call this in a loop. Without that, a
        // page WritePageBitmaps skipped would be read back from an earlier iteration's file of the
        // same index.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::uint32_t count = tiff->PageCount();
        // Every page goes through one call with the page count, the way the open decodes them; the
        // pages come back as files named by page index.
        WritePageBitmaps(*tiff, count, folder);
        for (std::uint32_t i = 0; i < count; ++i) {
            bitmaps.push_back(std::make_unique<TBitmap>());
            bitmaps.back()->LoadFromFile(folder / (std::to_string(i) + ".bmp"));
        }
        return bitmaps;
    }

    // Each call overwrites the same doc.tiff, so only the latest document is ever decoded.
    std::vector<std::unique_ptr<TBitmap>> WriteAndDecode(const std::vector<Page>& pages) {
        const auto file = Dir / "doc.tiff";
        WriteTiff(file, pages);
        return DecodeAll(file);
    }

    std::filesystem::path Dir;
};

// Reads in binary mode so the bitmap bytes come back untranslated, for byte-exact comparison.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes blue, green, red, alpha of pixel (x, y), y = 0 the top row.
std::array<std::uint8_t, 4> PixelBytes(const TBitmap& bitmap, int x, int y) {
    // Four bytes a pixel with no row padding: pixel x = 2 starts 8 bytes into the row.
    const std::uint8_t* p = bitmap.ScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}
// Reorders a colour into the stored byte order: Red {E0, 10, 10, FF} becomes {10, 10, E0, FF}.
std::array<std::uint8_t, 4> Bgra(Rgba c) { return {c.B, c.G, c.R, c.A}; }

// Compares byte by byte, so one channel off by more than the tolerance fails; a tolerance of 0 is
// exact equality. JPEG pages are given 6 for lossy coding.
bool Near(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

// True when every pixel is white and opaque, as a page bitmap starts.
bool AllWhite(const TBitmap& bitmap) {
    // Checks ByteSize bytes, alpha included, so a pixel with a transparent alpha also counts as
    // not white.
    const std::uint8_t* p = bitmap.Bits();
    return std::all_of(p, p + bitmap.ByteSize(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

// A 2 x 2 page is four 32-bit words; the fifth word follows the page's pixels and must come out
// unchanged.
TEST(SwapRedBlueTest, ExchangesFirstAndThirdByteOfEveryWord) {
    std::vector<std::uint8_t> words = {0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44,
                                       0xA0, 0xB0, 0xC0, 0xD0, 0x55, 0x66, 0x77, 0x88,
                                       0xEE, 0xEE, 0xEE, 0xEE};
    SwapRedBlue(2, 2, words.data());
    // Bytes 0 and 2 of each word trade places while 1 and 3 stay put: 01 02 03 04 becomes 03 02 01
    // 04.
    const std::vector<std::uint8_t> expected = {0x03, 0x02, 0x01, 0x04, 0x33, 0x22, 0x11, 0x44,
                                                0xC0, 0xB0, 0xA0, 0xD0, 0x77, 0x66, 0x55, 0x88,
                                                0xEE, 0xEE, 0xEE, 0xEE};  // the fifth word is not the page's
    EXPECT_EQ(words, expected);
}

TEST_F(PageDecodingTest, PageBitmapFileHasTheExactBmpLayout) {
    Page page = SolidPage(3, 2, White);
    // Every pixel differs. Red is 0x11, 0x21, 0x31 for x = 0 to 2, green is 0x22 on the top row
    // and 0x23 on the bottom one, and blue is 0x33, so a swapped row, column or channel changes
    // the bytes.
    page.Pixel = [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(0x10 * x + 0x11), std::uint8_t(0x22 + y), 0x33, 255};
    };
    WriteTiff(Dir / "doc.tiff", {page});
    auto tiff = PageTiff::Open(Dir / "doc.tiff");
    ASSERT_TRUE(tiff);
    WritePageBitmaps(*tiff, tiff->PageCount(), Dir);

    // A 14-byte file header and a 40-byte information header make the 54. The last sixteen zero
    // bytes are the two resolutions and the two colour counts of that header.
    const std::vector<std::uint8_t> header = {
        'B', 'M', 78, 0, 0, 0,  // file size 54 + 4 * 3 * 2
        0, 0, 0, 0,             // reserved
        54, 0, 0, 0,            // pixel data offset
        40, 0, 0, 0,            // information header size
        3, 0, 0, 0,             // width
        2, 0, 0, 0,             // height, bottom row first
        1, 0,                   // planes
        32, 0,                  // bits per pixel
        0, 0, 0, 0,             // uncompressed
        24, 0, 0, 0,            // pixel data size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Pixels are stored blue, green, red, alpha. The first pixel is (0, 1): blue 0x33, green 0x23,
    // red 0x11.
    const std::vector<std::uint8_t> pixels = {
        0x33, 0x23, 0x11, 0xFF, 0x33, 0x23, 0x21, 0xFF, 0x33, 0x23, 0x31, 0xFF,   // bottom row
        0x33, 0x22, 0x11, 0xFF, 0x33, 0x22, 0x21, 0xFF, 0x33, 0x22, 0x31, 0xFF};  // top row
    std::vector<std::uint8_t> expected = header;
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(ReadBytes(Dir / "0.bmp"), expected);
}

TEST_F(PageDecodingTest, FileSizeIs54PlusFourBytesAPixel) {
    const struct {
        std::uint32_t Width, Height;
    } sizes[] = {{1, 1}, {100, 50}, {7, 3}};
    // For example 7 x 3 gives 54 + 84 = 138 bytes: 32-bit pixels need no row padding, even at odd
    // widths.
    for (const auto& s : sizes) {
        WriteTiff(Dir / "doc.tiff", {SolidPage(s.Width, s.Height, Grey)});
        auto tiff = PageTiff::Open(Dir / "doc.tiff");
        ASSERT_TRUE(tiff);
        WritePageBitmaps(*tiff, 1, Dir);
        EXPECT_EQ(std::filesystem::file_size(Dir / "0.bmp"), 54u + 4u * s.Width * s.Height)
            << s.Width << " x " << s.Height;
    }
}

TEST_F(PageDecodingTest, TopLeftPixelEndsUpAtTheStartOfTheLastRow) {
    Page page = SolidPage(4, 3, Grey);
    // Only the top-left pixel differs from Grey, and Grey reads the same in any channel order, so
    // only that pixel's position and byte order are tested.
    page.Pixel = [](std::uint32_t x, std::uint32_t y) { return x == 0 && y == 0 ? Rgba{0x11, 0x22, 0x33, 255} : Grey; };
    WriteTiff(Dir / "doc.tiff", {page});
    auto tiff = PageTiff::Open(Dir / "doc.tiff");
    WritePageBitmaps(*tiff, 1, Dir);
    const auto bytes = ReadBytes(Dir / "0.bmp");
    ASSERT_EQ(bytes.size(), 54u + 48u);
    // Rows are 16 bytes wide (4 pixels of 4 bytes). Bottom row first puts the top row, the third
    // one stored, at 54 + 2 × 16 = 86.
    const std::size_t lastRow = 54 + 2 * 16;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + lastRow, bytes.begin() + lastRow + 4),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0xFF}));
    // The pixel data starts with the bottom-left pixel.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.begin() + 58),
              (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0xFF}));
}

TEST_F(PageDecodingTest, AlphaByteIsThePagesAlpha) {
    Page page = SolidPage(2, 2, Rgba{0xFF, 0xFF, 0xFF, 0x80});
    page.Kind = PageKind::Rgba;
    // The translucent page comes first, so the opaque second page also shows that the 0x80 alpha
    // does not carry over in the shared bitmap.
    const auto bitmaps = WriteAndDecode({page, SolidPage(2, 2, Red)});
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(PixelBytes(*bitmaps[0], 1, 1)[3], 0x80);
    EXPECT_EQ(PixelBytes(*bitmaps[1], 1, 1)[3], 0xFF);
}

// A later page is placed at the top-left corner of a bitmap of the first page's
// size and cut to it; what it does not cover stays white.
TEST_F(PageDecodingTest, LaterPagesOfOtherSizesArePlacedTopLeft) {
    // The sizes cover every mix of narrower, equal and wider with shorter, equal and taller, plus
    // a single pixel.
    constexpr std::uint32_t W = 40, H = 20;
    const struct {
        std::uint32_t Width, Height;
    } sizes[] = {{W, H}, {2 * W, H}, {W, H / 2}, {W, 2 * H}, {W / 2, H}, {W / 2, H / 2},
                 {W / 2, 2 * H}, {2 * W, 2 * H}, {2 * W, H / 2}, {1, 1}};
    for (const Compression codec : {Compression::None, Compression::Lzw, Compression::Group4}) {
        // Group 4 stores only black and white, so there the ink is black and the area beyond the
        // first page is white rather than blue.
        const bool bilevel = codec == Compression::Group4;
        const Rgba ink = bilevel ? Black : Red;
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "codec " << int(codec) << ", page " << s.Width << " x " << s.Height);
            // Ink where the page overlaps the first page's area, blue (or white) beyond it.
            Page later = SolidPage(s.Width, s.Height, ink, codec);
            later.Pixel = [=](std::uint32_t x, std::uint32_t y) { return x < W && y < H ? ink : bilevel ? White : Blue; };
            // The grey first page fixes the bitmap at W x H. Expecting white where the later page
            // does not reach also shows the grey is not left behind.
            const auto bitmaps = WriteAndDecode({SolidPage(W, H, Grey, codec), later});
            ASSERT_EQ(bitmaps.size(), 2u);
            const TBitmap& bitmap = *bitmaps[1];
            ASSERT_EQ(bitmap.Width(), int(W));
            ASSERT_EQ(bitmap.Height(), int(H));
            int wrong = 0;
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) {
                    // Take a 20 x 10 page: (5, 5) must be ink, while (30, 15) lies outside it and
                    // must be white.
                    const bool covered = x < s.Width && y < s.Height;
                    if (PixelBytes(bitmap, x, y) != Bgra(covered ? ink : White)) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A page of another width is decoded at its own width: rows that would take more
// than libtiff may allocate at once are not, and the page stays white.
TEST_F(PageDecodingTest, PagesTooWideToDecodeWithinTheBoundStayWhite) {
    constexpr std::uint32_t W = 16, H = 16;
    // One more than the width at which 4 bytes a pixel over H rows would reach the bound, so the
    // second page's rows exceed it.
    const std::uint32_t tooWide = std::uint32_t(LibtiffAllocationBound({W, H}) / (4 * H)) + 1;
    const auto file = Dir / "doc.tiff";
    {
        // The page is written through libtiff directly, and the scope closes it before DecodeAll
        // opens the file.
        std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "w"), &TIFFClose);
        ASSERT_TRUE(tiff);
        for (const std::uint32_t width : {W, tooWide}) {
            // Black in the first eight columns, white beyond.
            std::vector<std::uint8_t> row((width + 7) / 8, 0);
            row[0] = 0xFF;
            TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, H);
            TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, H);
            // One strip holds all H rows, as the rows-per-strip tag says.
            for (std::uint32_t y = 0; y < H; ++y) ASSERT_GE(TIFFWriteScanline(tiff.get(), row.data(), y, 0), 0);
            ASSERT_TRUE(TIFFWriteDirectory(tiff.get()));
        }
    }
    const auto bitmaps = DecodeAll(file);
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(PixelBytes(*bitmaps[0], 0, 0), Bgra(Black));
    // The first page was black in its first columns, so an all-white second page also shows none
    // of it remained in the shared bitmap.
    EXPECT_TRUE(AllWhite(*bitmaps[1]));
}

TEST_F(PageDecodingTest, OnlyTheProgramsCompressionsAreDecoded) {
    const Rgba colour{0x40, 0x90, 0xC0, 255};
    const struct {
        Compression Codec;
        bool Decoded;
    } cases[] = {{Compression::None, true},  {Compression::Lzw, true},   {Compression::PackBits, true},
                 {Compression::Deflate, true}, {Compression::Jpeg, true}, {Compression::Group4, true},
                 {Compression::Lzma, false}, {Compression::Zstd, false}, {Compression::Webp, false},
                 {Compression::Jbig, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "compression " << CompressionCode(c.Codec));
        Page page = SolidPage(32, 16, colour, c.Codec);
        // A Group 4 page is bilevel and cannot hold the colour, so it is drawn all black and
        // expected black.
        const bool bilevel = page.Kind == PageKind::Bilevel;
        const Rgba expected = bilevel ? Black : colour;
        if (bilevel) page.Pixel = [](std::uint32_t, std::uint32_t) { return Black; };
        const auto file = Dir / "doc.tiff";
        // A red page before and an LZW blue page after show that a page left white neither breaks
        // the page after it nor keeps the page before it.
        WriteTiff(file, {SolidPage(32, 16, Red), page, SolidPage(32, 16, Blue, Compression::Lzw)});

        // libtiff itself decodes the page, whether this program reads it or not.
        {
            std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "r"), &TIFFClose);
            ASSERT_TRUE(tiff && TIFFSetDirectory(tiff.get(), 1));
            std::vector<std::uint32_t> raster(32 * 16);
            // If this libtiff cannot decode the codec, the case stops here, so a white page can
            // only mean this program chose not to read it.
            ASSERT_TRUE(TIFFReadRGBAImage(tiff.get(), 32, 16, raster.data(), 0));
        }

        const auto bitmaps = DecodeAll(file);
        ASSERT_EQ(bitmaps.size(), 3u);
        if (c.Decoded) {
            // Only JPEG is lossy; every other codec must round-trip exactly.
            const int tolerance = c.Codec == Compression::Jpeg ? 6 : 0;
            EXPECT_TRUE(Near(PixelBytes(*bitmaps[1], 0, 0), Bgra(expected), tolerance));
            EXPECT_TRUE(Near(PixelBytes(*bitmaps[1], 31, 15), Bgra(expected), tolerance));
        } else {
            EXPECT_TRUE(AllWhite(*bitmaps[1]));
        }
        EXPECT_EQ(PixelBytes(*bitmaps[2], 5, 5), Bgra(Blue));
    }
}

// A page that is not decoded comes out white even though the page bitmap held
// the page before it, and the page after it is decoded normally.
TEST_F(PageDecodingTest, UndecodedPagesBetweenGoodPagesAreWhite) {
    const struct {
        const char* File;
        bool LibtiffDecodesIt;  // so that leaving it white is this program's choice
    } cases[] = {{"ojpeg_single_strip_no_rowsperstrip.tiff", true},
                 {"webp_lossless_rgba_alpha_fully_opaque.tif", true},
                 {"test_float64_predictor2_le_lzw.tif", false}};  // samples the RGBA interface cannot convert
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const auto file = Dir / "doc.tiff";
        // Pages no larger than the one between them, which then covers the bitmap.
        WriteRawTiffAround(file, {RawRgbPage(16, 16, Red)}, SharedTiff(c.File), {RawRgbPage(16, 16, Blue)});
        {
            std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "r"), &TIFFClose);
            ASSERT_TRUE(tiff && TIFFSetDirectory(tiff.get(), 1));
            // The raster starts all white, so any other value proves libtiff wrote pixels; the
            // call's result is ignored because for the float file it fails.
            std::vector<std::uint32_t> raster(16 * 16, 0xFFFFFFFF);
            TIFFReadRGBAImage(tiff.get(), 16, 16, raster.data(), 0);
            EXPECT_EQ(std::any_of(raster.begin(), raster.end(), [](std::uint32_t p) { return p != 0xFFFFFFFF; }),
                      c.LibtiffDecodesIt);
        }

        const auto bitmaps = DecodeAll(file);
        ASSERT_EQ(bitmaps.size(), 3u);
        EXPECT_EQ(PixelBytes(*bitmaps[0], 0, 0), Bgra(Red));
        // The bitmap held the red page just before, so all white shows it was cleared rather than
        // left holding the red page.
        EXPECT_TRUE(AllWhite(*bitmaps[1]));
        EXPECT_EQ(PixelBytes(*bitmaps[2], 15, 15), Bgra(Blue));
    }
}

TEST_F(PageDecodingTest, PageBitmapsThatCannotBeMadeRaiseBeforeDecoding) {
    // libtiff opens no file whose first page has no pixels; the sizes are handed in.
    WriteTiff(Dir / "doc.tiff", {SolidPage(4, 4, Red)});
    const struct {
        const char* Name;
        PageSize Size;
        const char* Message;
    } cases[] = {
        {"height 0", {10, 0}, "Scan line index out of range"},
        {"width 0", {0, 10}, "Scan line index out of range"},
        {"width over 31 bits, height 0", {0x80000000u, 0}, "Scan line index out of range"},
        {"file size over 32 bits", {32768, 32768}, "Out of memory"},
        {"width x height over 32 bits", {65536, 65536}, "Out of memory"},
        {"4 x width x height over 64 bits", {0x80000000u, 0x80000000u}, "Out of memory"},
        {"largest sizes", {0xFFFFFFFFu, 0xFFFFFFFFu}, "Out of memory"},
        {"one pixel too many", {1, 1073741811}, "Out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reopened with a new bitmap in each case, so one case's failure cannot shape the next.
        auto tiff = PageTiff::Open(Dir / "doc.tiff");
        ASSERT_TRUE(tiff);
        TBitmap bitmap;
        try {
            tiff->DecodePage(0, c.Size, bitmap);
            ADD_FAILURE() << "no error";
        } catch (const platform::EPlatformError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // A null Bits shows the error was raised before any pixel memory was allocated.
        EXPECT_EQ(bitmap.Bits(), nullptr);
    }
}

TEST_F(PageDecodingTest, PagesOfNoPixelsCannotBeOpened) {
    for (const PageSize size : {PageSize{10, 0}, PageSize{0, 10}}) {
        // Pages of zero width or height are written raw, since Open is expected to refuse them.
        WriteRawTiff(Dir / "doc.tiff", {RawRgbPage(size.Width, size.Height, Red, 3)});
        EXPECT_FALSE(PageTiff::Open(Dir / "doc.tiff")) << size.Width << " x " << size.Height;
    }
}

TEST_F(PageDecodingTest, HugeFirstPageRaisesOutOfMemory) {
    // The file is small; only its first directory claims the size.
    WriteRawTiff(Dir / "doc.tiff", {RawRgbPage(32768, 32768, Red, 3)});
    auto tiff = PageTiff::Open(Dir / "doc.tiff");
    ASSERT_TRUE(tiff);
    EXPECT_THROW(WritePageBitmaps(*tiff, tiff->PageCount(), Dir), platform::EOutOfMemory);
    // Dir was emptied by the fixture, so no file means none was written before the exception.
    EXPECT_FALSE(std::filesystem::exists(Dir / "0.bmp"));
}

TEST_F(PageDecodingTest, PageCountStopsAtTheLoopInADirectoryChain) {
    const struct {
        const char* File;
        std::uint32_t Pages;
    } cases[] = {{"test_ifd_loop_to_self.tif", 1},
                 {"test_ifd_loop_to_first.tif", 2},
                 {"test_ifd_loop_subifd.tif", 5},
                 {"test_two_ifds.tif", 2},
                 {"tiff_with_subifd_chain.tif", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        auto tiff = PageTiff::Open(SharedTiff(c.File));
        ASSERT_TRUE(tiff);
        EXPECT_EQ(tiff->PageCount(), c.Pages);
    }
}

TEST_F(PageDecodingTest, PageCountStopsAt65535) {
    // 65,536 one-pixel pages, one more than the count can reach.
    WriteRawTiff(Dir / "doc.tiff", std::vector<RawPage>(65536, RawRgbPage(1, 1, Red)));
    auto tiff = PageTiff::Open(Dir / "doc.tiff");
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->PageCount(), 65535u);
}

TEST_F(PageDecodingTest, NotATiffCannotBeOpened) {
    // Neither text nor a missing file opens: both give an empty pointer rather than an exception.
    std::ofstream(Dir / "text.tiff") << "This is not a TIFF file.";
    EXPECT_FALSE(PageTiff::Open(Dir / "text.tiff"));
    EXPECT_FALSE(PageTiff::Open(Dir / "missing.tiff"));
}

// Real-world files, damaged ones among them: each page comes out exactly as
// libtiff's RGBA interface delivers it, or all white when its compression is not
// one this program reads (although libtiff could decode it).
TEST_F(PageDecodingTest, SharedFixturesDecodeAsLibtiffDeliversOrStayWhite) {
    const std::set<std::string> unreadCompression = {
        "ojpeg_chewey_subsamp21_multi_strip.tiff", "ojpeg_single_strip_no_rowsperstrip.tiff",
        "ojpeg_zackthecat_subsamp22_single_strip.tiff", "webp_lossless_rgba_alpha_fully_opaque.tif"};
    const auto files = SharedTiffFiles();
    // Guards against an empty or wrong fixture folder, where the loop would check nothing and
    // pass.
    ASSERT_GE(files.size(), 30u);
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const auto bitmaps = DecodeAll(file);
        ASSERT_FALSE(bitmaps.empty());

        std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "r"), &TIFFClose);
        ASSERT_TRUE(tiff);
        // Read from the first directory only, since every page bitmap takes the first page's size.
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        for (std::size_t page = 0; page < bitmaps.size(); ++page) {
            SCOPED_TRACE(page);
            const TBitmap& bitmap = *bitmaps[page];
            ASSERT_EQ(bitmap.Width(), int(width));
            ASSERT_EQ(bitmap.Height(), int(height));
            // Indexing both the raster and Bits() by i relies on both starting with the bottom
            // row, as TIFFReadRGBAImage's raster does.
            std::vector<std::uint32_t> raster(std::size_t(width) * height, 0xFFFFFFFFu);
            ASSERT_TRUE(TIFFSetDirectory(tiff.get(), tdir_t(page)));
            TIFFReadRGBAImage(tiff.get(), width, height, raster.data(), 0);
            if (unreadCompression.count(name)) {
                EXPECT_TRUE(AllWhite(bitmap));
                // libtiff does yield pixels here, so a white bitmap is this program's refusal and
                // not a page with no content.
                EXPECT_TRUE(std::any_of(raster.begin(), raster.end(), [](std::uint32_t p) { return p != 0xFFFFFFFFu; }));
                continue;
            }
            std::size_t differing = 0;
            for (std::size_t i = 0; i < raster.size(); ++i) {
                const std::uint32_t p = raster[i];
                const std::uint8_t* b = bitmap.Bits() + 4 * i;
                // A raster word holds red in its low byte and alpha in its high byte; the bitmap
                // stores blue, green, red, alpha.
                differing += b[0] != std::uint8_t(p >> 16) || b[1] != std::uint8_t(p >> 8) || b[2] != std::uint8_t(p) ||
                             b[3] != std::uint8_t(p >> 24);
            }
            EXPECT_EQ(differing, 0u);
        }
    }
}

// A 1,200-dpi colour scan stored as one strip needs a larger block of libtiff than
// its default bound allows; the page bitmap of its size can be made, so it decodes.
// A later page that claims far more than the first (and holds almost nothing)
// stays white.
TEST_F(PageDecodingTest, OneStripPagesAsLargeAsTheirBitmapDecode) {
    constexpr std::uint32_t W = 10000, H = 9000;
    // 3 × 10,000 × 9,000 = 270,000,000 bytes in one strip, above kMaxLibtiffAllocation.
    static_assert(3ull * W * H > kMaxLibtiffAllocation);
    const auto file = Dir / "scan.tiff";
    {
        std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "w"), &TIFFClose);
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, W);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, H);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, H);
        std::vector<std::uint8_t> pixels(3ull * W * H);
        for (std::size_t i = 0; i < 3 * W; i += 3) {
            pixels[i] = Red.R;
            pixels[i + 1] = Red.G;
            pixels[i + 2] = Red.B;
        }
        // The first row is filled red and then copied down, which builds the 270 MB strip without
        // a hash per pixel.
        for (std::size_t row = 1; row < H; ++row) std::memcpy(&pixels[row * 3 * W], pixels.data(), 3 * W);
        ASSERT_GE(TIFFWriteEncodedStrip(tiff.get(), 0, pixels.data(), tmsize_t(pixels.size())), 0);
        ASSERT_TRUE(TIFFWriteDirectory(tiff.get()));
    }
    // The later page: deflated blue rows, as many as fit a row of the first page's
    // bitmap, where the page claims 16 times its area.
    RawPage claiming = RawRgbPage(4 * W, 4 * H, Blue, 0);
    for (RawField& field : claiming.Fields)
        if (field.Tag == TIFFTAG_COMPRESSION) field.Values = {COMPRESSION_ADOBE_DEFLATE};
    // Eight rows of the claimed 40,000-pixel width, 960,000 bytes before deflation; the page's
    // other rows are not stored.
    std::vector<std::uint8_t> blueRows(3 * 4 * W * 8);
    for (std::size_t i = 0; i < blueRows.size(); ++i) blueRows[i] = i % 3 == 0 ? Blue.R : i % 3 == 1 ? Blue.G : Blue.B;
    // compressBound sizes the buffer for the worst case; compress then reports the real length,
    // and the strip is cut to it.
    uLongf deflatedSize = compressBound(uLong(blueRows.size()));
    claiming.Strip.resize(deflatedSize);
    ASSERT_EQ(compress(claiming.Strip.data(), &deflatedSize, blueRows.data(), uLong(blueRows.size())), Z_OK);
    claiming.Strip.resize(deflatedSize);
    const auto document = Dir / "doc.tiff";
    WriteRawTiffAround(document, {}, file, {claiming});

    auto tiff = PageTiff::Open(document);
    ASSERT_TRUE(tiff);
    // The size is taken once and passed to both pages, as the open sizes every page from the
    // first.
    const PageSize size = tiff->CurrentPageSize();
    TBitmap bitmap;
    tiff->DecodePage(0, size, bitmap);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{int(W) - 1, int(H) - 1}, std::pair{int(W) / 2, int(H) / 3}})
        EXPECT_EQ(PixelBytes(bitmap, x, y), Bgra(Red)) << x << ", " << y;
    // The same bitmap is reused, so every row being white shows the red of the first page was
    // replaced.
    tiff->DecodePage(1, size, bitmap);
    const std::vector<std::uint8_t> white(4 * W, 0xFF);
    int rowsNotWhite = 0;
    for (int y = 0; y < int(H); ++y) rowsNotWhite += std::memcmp(bitmap.ScanLine(y), white.data(), white.size()) != 0;
    EXPECT_EQ(rowsNotWhite, 0);
}
