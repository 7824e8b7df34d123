/*
 * Tests the reduction that ResampleBitmap performs on a bitmap and ResamplePageFile performs on a
 * page file. Each destination pixel takes one block of source pixels. Each channel's sum is
 * multiplied by 65,535 / n (n the block's pixel count, divided as integers) and shifted right by
 * 16. The interior pixels are then sharpened in place as (12 x centre - the four diagonal
 * neighbours) / 8, clamped to 0..255. Block edges come from ResampleFactor and ResampleBlockSizes.
 * A zero size or a destination larger than its source raises EZeroDivide before any pixel is
 * written, and both bitmaps end up 24-bit. ReducedDirectly works the same result out by hand, and
 * WritePageFile writes a bitmap file in either row order.
 */
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/Resample.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"
#include "support/Scratch.h"

using platform::TBitmap;
using platform::TColor;
using platform::TPixelFormat;

namespace {

using Grid = std::vector<std::vector<int>>;  // rows top first, one grey value a pixel

// Multiplying by 0x010101 puts the same value into each of the three colour bytes.
TColor Grey(int v) { return TColor(v) * 0x010101u; }

// The grid's first row sets the width, so every row must have the same length.
void Fill(TBitmap& bitmap, const Grid& rows) {
    bitmap.SetSize(int(rows.front().size()), int(rows.size()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixel(x, y, Grey(rows[y][x]));
}

Grid GreysOf(const TBitmap& bitmap) {
    Grid rows(bitmap.Height(), std::vector<int>(bitmap.Width()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            // A grey pixel must have all three channels equal; only the lowest byte is kept as its
            // value.
            EXPECT_EQ(c, Grey(int(c & 0xFF))) << "channels differ at " << x << "," << y;
            rows[y][x] = int(c & 0xFF);
        }
    return rows;
}

Grid Uniform(int width, int height, int value) { return Grid(height, std::vector<int>(width, value)); }

Grid WithPixel(Grid grid, int x, int y, int value) {
    grid[y][x] = value;
    return grid;
}

struct GreyCase {
    const char* name;
    Grid source;
    int width, height;  // of the destination
    Grid expected;
};

// Same-size cases: every value v becomes v - 1 in the averaging, so a source of
// v + 1 gives the averaged values the sharpening then works on.
const GreyCase greyCases[] = {
    {"SixBySixToThreeByThree",
     {{200, 200, 100, 100, 50, 50},
      {200, 200, 100, 100, 50, 50},
      {100, 100, 30, 40, 100, 100},
      {100, 100, 50, 60, 100, 100},
      {50, 50, 100, 100, 200, 200},
      {50, 50, 100, 100, 200, 200}},
     3,
     3,
     {{199, 99, 49}, {99, 4, 99}, {49, 99, 199}}},
    // Row 2 reads the already sharpened 70 above it: 2, not 5.
    {"SharpensInPlace", WithPixel(Uniform(4, 4, 11), 1, 1, 51), 4, 4,
     {{10, 10, 10, 10}, {10, 70, 10, 10}, {10, 10, 2, 10}, {10, 10, 10, 10}}},
    {"ClampsToZero", WithPixel(Uniform(3, 3, 101), 1, 1, 11), 3, 3, WithPixel(Uniform(3, 3, 100), 1, 1, 0)},
    {"ClampsTo255", WithPixel(Uniform(3, 3, 51), 1, 1, 201), 3, 3, WithPixel(Uniform(3, 3, 50), 1, 1, 255)},
    {"MeanOfTwoByTwoRoundsDown", {{10, 20}, {30, 41}}, 1, 1, {{25}}},
    {"SameSizeLowersEveryValueByOne", {{0, 1, 2, 128, 254, 255}}, 6, 1, {{0, 0, 1, 127, 253, 254}}},
    {"TwoRowsAreNotSharpened", {{0, 255, 0}, {255, 0, 255}}, 3, 2, {{0, 254, 0}, {254, 0, 254}}},
    {"TwoColumnsAreNotSharpened", {{0, 255}, {255, 0}, {0, 255}}, 2, 3, {{0, 254}, {254, 0}, {0, 254}}},
    // 7 -> 3: boundaries 0, 2, 4, 6, so column 6 never counts.
    {"LastColumnOfSevenToThreeIsNeverRead", {{100, 100, 100, 100, 100, 100, 0}}, 3, 1, {{99, 99, 99}}},
};

class ResampleGreyTest : public ::testing::TestWithParam<GreyCase> {};

// Taking the six by six case: the centre block sums 30 + 40 + 50 + 60 = 180, and 180 x 16,383 >>
// 16 = 44. The corner blocks give 199, 49, 49 and 199, so (12 x 44 - 496) / 8 = 4.
TEST_P(ResampleGreyTest, GivesTheExpectedPixels) {
    for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
        TBitmap source, destination;
        source.SetPixelFormat(format);
        Fill(source, GetParam().source);
        destination.SetPixelFormat(TPixelFormat::pf32bit);
        destination.SetSize(GetParam().width, GetParam().height);
        ResampleBitmap(source, destination);
        // Both bitmaps come out 24-bit whatever format the source started in, and the source's
        // pixels are kept.
        EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(GreysOf(source), GetParam().source);
        EXPECT_EQ(destination.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(destination.Width(), GetParam().width);
        EXPECT_EQ(destination.Height(), GetParam().height);
        EXPECT_EQ(GreysOf(destination), GetParam().expected) << (format == TPixelFormat::pf32bit ? "32" : "24");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResampleGreyTest, ::testing::ValuesIn(greyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResampleTest, ChannelsAreComputedApart) {
    TBitmap source, destination;
    source.SetSize(2, 2);
    source.SetPixel(0, 0, 0x0A1E64);  // blue 10, green 30, red 100
    source.SetPixel(1, 0, 0x14283C);
    source.SetPixel(0, 1, 0x1EFF00);
    source.SetPixel(1, 1, 0x290001);
    destination.SetSize(1, 1);
    // Blue works out as 101 x 16,383 >> 16 = 25, green as 325 x 16,383 >> 16 = 81 and red as 161 x
    // 16,383 >> 16 = 40.
    ResampleBitmap(source, destination);
    // Sums: blue 101, green 325, red 161; scale 16,383.
    EXPECT_EQ(destination.Pixel(0, 0), (TColor(25) << 16) | (TColor(81) << 8) | TColor(40));
}

struct WhiteBlockCase {
    int blockWidth, blockHeight;
    int expected;
};

// Large uniform blocks come out darker than they are: the scale is 65,535 / n.
const WhiteBlockCase whiteBlocks[] = {
    {1, 1, 254},    {4, 71, 254},   {15, 19, 253},  {20, 20, 253},
    {20, 21, 254},  {21, 21, 253},  {100, 100, 233}, {256, 256, 0},
    // Taller than 257 rows: a column's sum outgrows 16 bits.
    {1, 300, 254},  {2, 600, 252},
};

// The expected values follow from pixels of 255. For 100 x 100, 65,535 / 10,000 = 6 and 2,550,000
// x 6 >> 16 = 233; for 256 x 256 the scale is 65,535 / 65,536 = 0.
TEST(ResampleTest, WhiteBlocksOfEverySize) {
    for (const WhiteBlockCase& block : whiteBlocks) {
        // Three by three blocks, so that the sharpening runs over a uniform area.
        TBitmap source, destination;
        source.SetPixelFormat(TPixelFormat::pf32bit);
        // Each block is blockWidth x blockHeight, so a 3 x 3 destination has one block per pixel.
        source.SetSize(3 * block.blockWidth, 3 * block.blockHeight);
        destination.SetSize(3, 3);
        ResampleBitmap(source, destination);
        EXPECT_EQ(GreysOf(destination), Uniform(3, 3, block.expected))
            << block.blockWidth << " x " << block.blockHeight;
    }
}

struct FactorCase {
    int sourceSize, destinationSize;
    float factor;
    std::vector<std::int32_t> firstBlocks;
};

const FactorCase factorCases[] = {
    {10, 4, 2.5f, {2, 3, 2, 3}},
    {7, 3, 2.3333332538604736f, {2, 2, 2}},
    {5, 3, 1.6666666269302368f, {1, 2, 1}},
    {6, 3, 2.0f, {2, 2, 2}},
    {2480, 120, 20.66666603088379f, {20, 21, 20, 21, 21}},
    {3508, 170, 20.63529396057129f, {}},
    {2550, 120, 21.25f, {21, 21, 21, 22, 21, 21, 21, 22}},
};

// For 10 -> 4 the factor is 2.5 and the edges, truncated, fall at 0, 2, 5, 7 and 10, which gives
// blocks of 2, 3, 2 and 3.
TEST(ResampleTest, FactorsAndBlockSizes) {
    for (const FactorCase& c : factorCases) {
        const float factor = ResampleFactor(c.sourceSize, c.destinationSize);
        EXPECT_EQ(factor, c.factor) << c.sourceSize << " -> " << c.destinationSize;
        const auto blocks = ResampleBlockSizes(factor, c.destinationSize);
        // There is always one block per destination pixel; only the first few block sizes are
        // checked.
        ASSERT_EQ(blocks.size(), std::size_t(c.destinationSize));
        for (std::size_t k = 0; k < c.firstBlocks.size(); ++k) EXPECT_EQ(blocks[k], c.firstBlocks[k]);
    }
}

TEST(ResampleTest, BoundariesFollowTheRoundedFactor) {
    // Adds up the block sizes into edge positions, starting at 0.
    auto boundaries = [](int source, int destination) {
        const auto blocks = ResampleBlockSizes(ResampleFactor(source, destination), destination);
        std::vector<std::int64_t> result{0};
        for (std::int32_t b : blocks) result.push_back(result.back() + b);
        return result;
    };
    // 2,480 -> 120: 61 where the exact ratio gives 62, and the last column unread.
    const auto columns = boundaries(2480, 120);
    EXPECT_EQ(std::vector<std::int64_t>(columns.begin(), columns.begin() + 6),
              (std::vector<std::int64_t>{0, 20, 41, 61, 82, 103}));
    EXPECT_EQ(columns[119], 2459);
    // 120 x 20.666666 is just below 2,480, so the last edge is 2,479 and the last source column is
    // never read.
    EXPECT_EQ(columns[120], 2479);
    for (std::size_t k = 1; k < columns.size(); ++k) {
        const auto width = columns[k] - columns[k - 1];
        // Truncation lets each block be only the floor of the factor or one more.
        EXPECT_TRUE(width == 20 || width == 21) << k;
    }
    EXPECT_EQ(boundaries(3508, 170).back(), 3507);
    EXPECT_EQ(boundaries(2550, 120).back(), 2550);
    // An exact factor such as 21.25 reaches the full source size.
    EXPECT_EQ(boundaries(3300, 155).back(), 3300);
}

TEST(ResampleTest, ZeroSizeFailsBeforeAnyPixelIsTouched) {
    struct Sizes {
        int sourceWidth, sourceHeight, width, height;
    };
    for (const Sizes s : {Sizes{240, 300, 120, 0}, Sizes{240, 300, 0, 10}, Sizes{0, 0, 120, 10}}) {
        TBitmap source, destination;
        source.SetPixelFormat(TPixelFormat::pf32bit);
        destination.SetPixelFormat(TPixelFormat::pf32bit);
        source.SetSize(s.sourceWidth, s.sourceHeight);
        if (s.sourceWidth > 0) source.SetPixel(0, 0, 0x123456);
        destination.SetSize(s.width, s.height);
        // Both zero destinations and a zero source raise the same error.
        EXPECT_THROW(ResampleBitmap(source, destination), platform::EZeroDivide);
        EXPECT_EQ(destination.Width(), s.width);
        EXPECT_EQ(destination.Height(), s.height);
        // The source pixel is unchanged, yet the formats have already been switched to 24-bit.
        if (s.sourceWidth > 0) EXPECT_EQ(source.Pixel(0, 0), 0x123456u);
        EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(destination.PixelFormat(), TPixelFormat::pf24bit);
    }
}

TEST(ResampleTest, DestinationLargerThanSourceFailsBeforeWriting) {
    struct Sizes {
        int sourceWidth, sourceHeight, width, height;
    };
    for (const Sizes s : {Sizes{100, 150, 120, 150}, Sizes{120, 100, 120, 101}, Sizes{1, 1, 2, 2}}) {
        TBitmap source, destination;
        source.SetPixelFormat(TPixelFormat::pf32bit);
        source.SetSize(s.sourceWidth, s.sourceHeight);
        destination.SetPixelFormat(TPixelFormat::pf32bit);
        destination.SetSize(s.width, s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) destination.SetPixel(x, y, 0x102030);
        // Enlarging in either direction, even by a single row, raises the error, and every
        // destination pixel keeps its fill colour.
        EXPECT_THROW(ResampleBitmap(source, destination), platform::EZeroDivide);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) ASSERT_EQ(destination.Pixel(x, y), 0x102030u) << x << "," << y;
    }
}

// The reduction worked out directly, one channel at a time, for pages whose
// every pixel differs: the factor as the single-precision value nearest to
// source / destination, block edges at k x factor truncated, each block's sum
// times 65,535 / n shifted right by 16, then the interior sharpened in place.
std::vector<std::uint8_t> ReducedDirectly(const TBitmap& source, int width, int height) {
    auto edges = [](int sourceSize, int size) {
        // Takes the reciprocal of destination / source in long double and rounds it to float; for
        // 7 -> 3 that gives 2.3333333, just below 7/3, so 3 x factor truncates to 6.
        const float factor = float(1.0L / ((long double)size / (long double)sourceSize));
        std::vector<int> edge(std::size_t(size) + 1);
        for (int k = 0; k <= size; ++k) edge[std::size_t(k)] = int((long double)k * (long double)factor);
        return edge;
    };
    const std::vector<int> columns = edges(source.Width(), width), rows = edges(source.Height(), height);
    // Works for 24-bit and 32-bit sources, but only the first three bytes of each pixel are
    // summed.
    const int bytesPerPixel = source.BitsPerPixel() / 8;
    std::vector<std::uint8_t> out(std::size_t(width) * height * 3);
    auto at = [&](int x, int y, int channel) -> std::uint8_t& {
        return out[(std::size_t(y) * width + x) * 3 + channel];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // n is the block's pixel count, the divisor of the scale.
            const std::uint32_t n = std::uint32_t((columns[x + 1] - columns[x]) * (rows[y + 1] - rows[y]));
            std::uint32_t sum[3] = {0, 0, 0};
            for (int sy = rows[y]; sy < rows[y + 1]; ++sy) {
                const std::uint8_t* p = source.ScanLine(sy);
                for (int sx = columns[x]; sx < columns[x + 1]; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += p[std::size_t(sx) * bytesPerPixel + c];
            }
            // 65,535 / n is integer division, so blocks larger than 65,535 pixels give 0.
            for (int c = 0; c < 3; ++c) at(x, y, c) = std::uint8_t((sum[c] * (65535 / n)) >> 16);
        }
    // Only interior pixels are sharpened, row by row in place, so the upper-left and upper-right
    // neighbours have already been sharpened when they are read.
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Division truncates toward zero, and clamping then turns negative results into 0.
                const int value = (12 * at(x, y, c) - (at(x - 1, y - 1, c) + at(x + 1, y - 1, c) +
                                                       at(x - 1, y + 1, c) + at(x + 1, y + 1, c))) / 8;
                at(x, y, c) = std::uint8_t(std::clamp(value, 0, 255));
            }
    return out;
}

struct ReductionCase {
    int sourceWidth, sourceHeight, width, height;
};

// Thumbnail sizes of real pages, factors rounded up, down and exact, blocks
// from 1 x 1 to far beyond 65,535 pixels (which give 0).
const ReductionCase reductionCases[] = {
    {2480, 3508, 120, 170}, {850, 1100, 120, 155}, {1100, 850, 201, 155}, {850, 2200, 120, 311},
    {1000, 1000, 155, 155}, {7, 5, 3, 3},          {37, 23, 37, 23},       {1030, 700, 3, 3},
};

TEST(ResampleTest, PagesOfDifferingPixelsMatchTheReductionWorkedDirectly) {
    for (const ReductionCase& c : reductionCases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + " x " + std::to_string(c.sourceHeight) + " -> " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        TBitmap source, destination;
        source.SetPixelFormat(TPixelFormat::pf32bit);
        source.SetSize(c.sourceWidth, c.sourceHeight);
        for (int y = 0; y < c.sourceHeight; ++y) {
            std::uint8_t* p = source.ScanLine(y);
            for (int x = 0; x < c.sourceWidth; ++x, p += 4) {
                // Each channel follows its own formula so that a mix-up between channels would
                // show; the fourth byte is written to check that it is never summed.
                p[0] = std::uint8_t(x * 7 + y * 3);
                p[1] = std::uint8_t((x ^ y) * 5);
                p[2] = std::uint8_t((x * y) >> 3);
                p[3] = std::uint8_t(x);
            }
        }
        const std::vector<std::uint8_t> expected = ReducedDirectly(source, c.width, c.height);
        destination.SetSize(c.width, c.height);
        ResampleBitmap(source, destination);
        int differing = 0;
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* p = destination.ScanLine(y);
            // A 24-bit destination row holds width x 3 colour bytes, which are compared byte for
            // byte with the worked result.
            for (int x = 0; x < c.width * 3; ++x) differing += p[x] != expected[std::size_t(y) * c.width * 3 + x];
        }
        EXPECT_EQ(differing, 0);
    }
}

// A page file in either row order, its rows as the bitmap holds them.
void WritePageFile(const TBitmap& page, bool topDown, const std::filesystem::path& path) {
    // Row bytes are taken from the bitmap itself, so the file's rows match the bitmap's layout
    // exactly.
    const std::uint32_t rowBytes = std::uint32_t(page.RowBytes()), height = std::uint32_t(page.Height());
    std::vector<std::uint8_t> header(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = std::uint8_t(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    // The 54 bytes are the 14-byte file header followed by the 40-byte info header; all fields are
    // little-endian, and the fields left at zero include the compression field.
    put32(2, 54 + rowBytes * height);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(page.Width()));
    // A negative height marks the rows as stored top row first.
    put32(22, topDown ? std::uint32_t(-std::int32_t(height)) : height);
    header[26] = 1;
    header[28] = std::uint8_t(page.BitsPerPixel());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    for (std::uint32_t i = 0; i < height; ++i) {
        // For bottom row first, the file's first row is the bitmap's last one.
        const int y = topDown ? int(i) : int(height - 1 - i);
        out.write(reinterpret_cast<const char*>(page.ScanLine(y)), rowBytes);
    }
}

// Read a few rows at a time, so that blocks and reads end at different rows.
TEST(ResampleTest, PageFileGivesWhatItsBitmapGivesInEitherRowOrderAndDepth) {
    const auto folder = ScratchRoot() / "resample";
    std::filesystem::create_directories(folder);
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << (format == TPixelFormat::pf32bit ? 32 : 24) << " bits"
                                            << (topDown ? ", top row first" : ", bottom row first"));
            TBitmap page;
            page.SetPixelFormat(format);
            // 1,203 rows reduced to 37 gives blocks of about 32 rows, far more than one 4,096-byte
            // read holds.
            page.SetSize(97, 1203);
            std::uint32_t noise = 12345;
            for (int y = 0; y < page.Height(); ++y)
                for (int x = 0; x < page.Width(); ++x) {
                    noise = noise * 1103515245u + 12345u;
                    page.SetPixel(x, y, noise >> 8);
                }
            const auto path = folder / "page.bmp";
            WritePageFile(page, topDown, path);

            TBitmap expected, fromFile;
            expected.SetSize(13, 37);
            fromFile.SetPixelFormat(TPixelFormat::pf32bit);
            fromFile.SetSize(13, 37);
            platform::BitmapReadBuffer buffer(4096);
            const platform::BitmapFileReader reader(path);
            // Reads the file through a fixed buffer, then compares the result pixel by pixel with
            // the in-memory reduction of the same page.
            ResamplePageFile(reader, fromFile, buffer);
            ResampleBitmap(page, expected);
            ASSERT_EQ(fromFile.PixelFormat(), TPixelFormat::pf24bit);
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 13; ++x) ASSERT_EQ(fromFile.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
