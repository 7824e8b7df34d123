/*
 * Exercises WriteGifFile by reading its output back with a GIF parser and an LZW decoder of the
 * tests' own, and checks the header bytes, the colour table, how code widths grow and the table
 * clears, and the exact colour index of each pixel. ReadGif splits a written file at fixed
 * offsets, and ReadLzw turns the joined data sub-blocks into indices. TableEntry maps those
 * indices to colours, and ExportAsGif chains all three. One test repeats the writer's serpentine
 * error diffusion over the table the file carries and demands the same indices. Each test writes
 * its own file under the gif scratch folder, and others check the size limit and the file and disk
 * errors.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "export/GifWriter.h"
#include "export/OctreeQuantizer.h"
#include "platform/Errors.h"
#include "support/Scratch.h"

namespace {

// Filled by ReadGif. It stays empty, zero and false when the file is shorter than the fixed part.
struct GifFile {
    std::vector<std::uint8_t> Header;  // the 13 + 10 bytes before the table
    std::vector<std::uint8_t> Table;   // 768 bytes
    int MinimumCodeSize = 0;
    // One size per data sub-block, in file order, without the closing zero-length block.
    std::vector<std::size_t> BlockSizes;
    std::vector<std::uint8_t> Data;  // the sub-blocks joined
    bool EndsWithTrailer = false;
};

GifFile ReadGif(const std::vector<std::uint8_t>& file) {
    GifFile gif;
    EXPECT_GE(file.size(), 13u + 10 + 768 + 1);
    // The failure is recorded and an empty result returned, so later checks fail instead of
    // reading past the end.
    if (file.size() < 13 + 10 + 768 + 1) return gif;
    gif.Header.assign(file.begin(), file.begin() + 23);
    gif.Table.assign(file.begin() + 23, file.begin() + 23 + 768);
    // The 768 table bytes are the image's local colour table: it follows the image descriptor,
    // whose packed byte 0x87 sets its flag and a size of 256 entries.
    std::size_t at = 23 + 768;
    gif.MinimumCodeSize = file[at++];
    while (at < file.size()) {
        // Each sub-block is a length byte and that many bytes. A zero length ends the image data,
        // and a block cut short by the end of file is clipped.
        const std::size_t size = file[at++];
        if (size == 0) break;
        gif.BlockSizes.push_back(size);
        gif.Data.insert(gif.Data.end(), file.begin() + at, file.begin() + std::min(at + size, file.size()));
        at += size;
    }
    // The trailer 0x3B must be the very last byte, right after the zero-length block.
    gif.EndsWithTrailer = at + 1 == file.size() && file[at] == 0x3B;
    return gif;
}

// A reader of GIF's LZW of its own, which also notes the next free code each
// time a clear code comes and the widest code it read.
struct LzwReading {
    std::vector<std::uint8_t> Indices;
    // The first value is 258 when the stream opens with a clear code, since nextFree starts there.
    std::vector<int> NextFreeAtClear;
    int WidestCode = 0;
    // True when the end code is followed by fewer than 8 bits, i.e. only padding in the last byte.
    bool EndCodeLast = false;
};

LzwReading ReadLzw(const std::vector<std::uint8_t>& data) {
    LzwReading reading;
    std::vector<std::vector<std::uint8_t>> table;
    // With a minimum code size of 8, 256 is the clear code, 257 the end code and 258 the first
    // free code, and codes start at 9 bits. A previous of -1 means no entry is added for the first
    // code after a clear.
    int width = 9, nextFree = 258, previous = -1;
    std::size_t bit = 0;
    while (bit + width <= data.size() * 8) {
        int code = 0;
        // GIF packs codes least significant bit first. The first bytes 0x00, 0x01 give eight zero
        // bits, then a one, which makes code 256.
        for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        reading.WidestCode = std::max(reading.WidestCode, width);
        if (code == 256) {
            reading.NextFreeAtClear.push_back(nextFree);
            // Entries 256 and 257 stay empty as placeholders, so entries pushed later get indices
            // from 258 onward.
            table.assign(258, {});
            for (int i = 0; i < 256; ++i) table[std::size_t(i)] = {std::uint8_t(i)};
            width = 9;
            nextFree = 258;
            previous = -1;
            continue;
        }
        if (code == 257) {
            // The end code must finish within the stream's last byte.
            reading.EndCodeLast = (data.size() * 8 - bit) < 8;
            break;
        }
        std::vector<std::uint8_t> string;
        if (code < nextFree) string = table[std::size_t(code)];
        else if (code == nextFree && previous >= 0) {
            string = table[std::size_t(previous)];
            string.push_back(string.front());
        } else {
            ADD_FAILURE() << "code " << code << " beyond the table";
            break;
        }
        if (previous >= 0 && nextFree < 4096) {
            std::vector<std::uint8_t> entry = table[std::size_t(previous)];
            entry.push_back(string.front());
            table.push_back(entry);
            ++nextFree;
            // The width grows as soon as nextFree reaches 512, 1024 or 2048, so it is 12 bits from
            // 2048. At 4096 no more entries are added.
            if (nextFree == (1 << width) && width < 12) ++width;
        }
        reading.Indices.insert(reading.Indices.end(), string.begin(), string.end());
        previous = code;
    }
    return reading;
}

// Creates the gif scratch folder on each call and names the file inside it.
std::filesystem::path Target(const std::string& name) {
    const auto folder = ScratchRoot() / "gif";
    std::filesystem::create_directories(folder);
    return folder / name;
}

RgbColor TableEntry(const GifFile& gif, std::size_t i) {
    // Entries are three bytes each: red, green, blue.
    return {gif.Table[i * 3], gif.Table[i * 3 + 1], gif.Table[i * 3 + 2]};
}

TEST(GifWriterTest, HeaderDescriptorsTableAndBlocksAreLaidOutAsGif87a) {
    const auto page = PhotoLikePage(300, 2);
    const auto path = Target("layout.gif");
    WriteGifFile(*page, path);
    const GifFile gif = ReadGif(ReadBytes(path));

    // 300 is 44 + 1·256 little-endian, and the height is 2. Screen byte 0x77 has no global table
    // and 8-bit colour resolution. Then come separator 0x2C, position 0,0 and the size again.
    // Image byte 0x87 sets a local table of 2^(7+1) = 256 entries, not interlaced.
    const std::vector<std::uint8_t> header = {'G', 'I', 'F', '8', '7', 'a', 44, 1, 2, 0, 0x77, 0, 0,
                                              0x2C, 0, 0, 0, 0, 44, 1, 2, 0, 0x87};
    EXPECT_EQ(gif.Header, header);
    EXPECT_EQ(gif.MinimumCodeSize, 8);
    ASSERT_FALSE(gif.BlockSizes.empty());
    // Every sub-block but the last must be a full 255 bytes.
    for (std::size_t i = 0; i + 1 < gif.BlockSizes.size(); ++i) EXPECT_EQ(gif.BlockSizes[i], 255u);
    EXPECT_LE(gif.BlockSizes.back(), 255u);
    EXPECT_TRUE(gif.EndsWithTrailer);
    // The clear code, 256 in nine bits, comes first.
    ASSERT_GE(gif.Data.size(), 2u);
    // The clear code 256 in nine bits gives eight zero bits in the first byte and a one in bit 0
    // of the second.
    EXPECT_EQ(gif.Data[0], 0x00);
    EXPECT_EQ(gif.Data[1] & 1, 1);
}

TEST(GifWriterTest, BlackAndWhitePageKeepsExactlyItsTwoColoursUndithered) {
    const auto page = BilevelPage(240, 180, 0x00);
    const auto path = Target("bilevel.gif");
    WriteGifFile(*page, path);
    const GifFile gif = ReadGif(ReadBytes(path));

    // The two page colours take the first two entries in this order, and every unused entry is
    // zero bytes.
    EXPECT_EQ(TableEntry(gif, 0), (RgbColor{0, 0, 0}));
    EXPECT_EQ(TableEntry(gif, 1), (RgbColor{255, 255, 255}));
    for (std::size_t i = 2; i < 256; ++i) EXPECT_EQ(TableEntry(gif, i), (RgbColor{0, 0, 0})) << i;

    const LzwReading reading = ReadLzw(gif.Data);
    ASSERT_EQ(reading.Indices.size(), 240u * 180);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(reading.Indices[std::size_t(y) * 240 + x], page->Pixel(x, y) == platform::clBlack ? 0 : 1)
                << x << "," << y;

    const QImage decoded = DecodeWithQt(path);
    ASSERT_EQ(decoded.size(), QSize(240, 180));
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) {
            const platform::TColor c = page->Pixel(x, y);
            // The page's fourth bytes are 0, yet Qt reads every pixel as opaque, so the fourth
            // byte does not reach the file.
            ASSERT_EQ(decoded.pixel(x, y), qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255));
        }
}

TEST(GifWriterTest, ManyColouredPageComesOutInAtMost256ColoursCloseToThePage) {
    const auto page = PhotoLikePage(400, 300, 0x00);
    const auto path = Target("colour.gif");
    WriteGifFile(*page, path);
    const GifFile gif = ReadGif(ReadBytes(path));
    const QImage decoded = DecodeWithQt(path);
    ASSERT_EQ(decoded.size(), QSize(400, 300));

    std::set<QRgb> table, colours;
    for (std::size_t i = 0; i < 256; ++i) {
        const RgbColor c = TableEntry(gif, i);
        // Both sets hold opaque 0xAARRGGBB values, so decoded colours can be looked up among the
        // table's.
        table.insert(qRgb(c.Red, c.Green, c.Blue));
    }
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) colours.insert(decoded.pixel(x, y));
    EXPECT_LE(colours.size(), 256u);
    EXPECT_GT(colours.size(), 100u) << "a photo keeps many of its colours";
    for (QRgb c : colours) {
        EXPECT_EQ(qAlpha(c), 255);
        EXPECT_TRUE(table.count(c | 0xFF000000u)) << std::hex << c;
    }
    // 30 dB allows a mean squared error of up to about 65 per channel (255² / 10³).
    EXPECT_GE(Psnr(*page, decoded), 30.0);
}

TEST(GifWriterTest, CodesGrowToTwelveBitsAndClearWhenTheNextFreeCodeWouldBe4095) {
    // 216 colours exactly on the table: no error to diffuse, and noise fills
    // the string table many times over.
    const std::uint8_t levels[6] = {0, 51, 102, 153, 204, 255};
    unsigned state = 12345;
    const auto page = MakePage(500, 400, [&](int, int) {
        // Linear congruential steps, with bits from 16 up taken mod 216 and split into base-6
        // digits. v = 100 gives levels 2, 4, 4, i.e. (102, 204, 204).
        state = state * 1103515245u + 12345u;
        const unsigned v = (state >> 16) % 216;
        return Rgba{levels[v / 36], levels[(v / 6) % 6], levels[v % 6], 0};
    });
    const auto path = Target("noise.gif");
    WriteGifFile(*page, path);
    const GifFile gif = ReadGif(ReadBytes(path));
    const LzwReading reading = ReadLzw(gif.Data);

    // Apart from the one opening the stream at 258, every clear comes when the reader's next free
    // code is 4095. The table never reaches 4096, where ReadLzw would stop adding entries.
    ASSERT_GT(reading.NextFreeAtClear.size(), 10u);
    EXPECT_EQ(reading.NextFreeAtClear.front(), 258);
    for (std::size_t i = 1; i < reading.NextFreeAtClear.size(); ++i) EXPECT_EQ(reading.NextFreeAtClear[i], 4095);
    EXPECT_EQ(reading.WidestCode, 12);
    EXPECT_TRUE(reading.EndCodeLast);
    ASSERT_EQ(reading.Indices.size(), 500u * 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x) {
            // Every index's entry equals the page colour exactly, so no diffused error moved any
            // pixel.
            const RgbColor entry = TableEntry(gif, reading.Indices[std::size_t(y) * 500 + x]);
            const platform::TColor c = page->Pixel(x, y);
            ASSERT_EQ(entry, (RgbColor{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)}));
        }
    EXPECT_FALSE(DecodeWithQt(path).isNull());
}

RgbColor ColourOf(const platform::TBitmap& page, int x, int y) {
    const platform::TColor c = page.Pixel(x, y);
    return {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)};
}

// The colour-table entry of each exported pixel, row by row, and the number of
// distinct entries in the table.
struct ExportedColours {
    std::vector<RgbColor> Pixels;
    std::size_t DistinctEntries = 0;
};

// Writes the page, reads the file back and decodes the indices. A short index stream is only
// recorded as a failure, and whatever was decoded is still returned.
ExportedColours ExportAsGif(const platform::TBitmap& page, const std::string& name) {
    const auto path = Target(name);
    WriteGifFile(page, path);
    const GifFile gif = ReadGif(ReadBytes(path));
    const LzwReading reading = ReadLzw(gif.Data);
    ExportedColours exported;
    std::set<std::uint32_t> distinct;
    for (std::size_t i = 0; i < 256; ++i) {
        const RgbColor c = TableEntry(gif, i);
        // Colours are packed as 0xRRGGBB. Unused zero entries count as one colour, black.
        distinct.insert(std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue);
    }
    exported.DistinctEntries = distinct.size();
    EXPECT_EQ(reading.Indices.size(), std::size_t(page.Width()) * std::size_t(page.Height()));
    for (std::uint8_t index : reading.Indices) exported.Pixels.push_back(TableEntry(gif, index));
    return exported;
}

// 256 colours far apart: red and green in steps of 32, blue in steps of 64.
std::vector<RgbColor> SpreadColours() {
    std::vector<RgbColor> colours;
    // The loops run red, then green, then blue, so colour i is (32·(i/32), 32·((i/4)%8),
    // 64·(i%4)). The first is black and the last (224, 224, 192).
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b)
                colours.push_back({std::uint8_t(32 * r), std::uint8_t(32 * g), std::uint8_t(64 * b)});
    return colours;
}

// The colours row by row, as many as make whole rows.
std::unique_ptr<platform::TBitmap> PageOfColours(int width, const std::vector<RgbColor>& colours) {
    // The height is the count divided by the width, rounded down, so colours past the last whole
    // row are dropped. The fourth byte is 0.
    return MakePage(width, int(colours.size()) / width, [&](int x, int y) {
        const RgbColor& c = colours[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        return Rgba{c.Red, c.Green, c.Blue, 0};
    });
}

TEST(GifWriterTest, PageOfExactly256ColoursComesOutUnchanged) {
    const std::vector<RgbColor> colours = SpreadColours();
    ASSERT_EQ(colours.size(), 256u);
    const auto page = PageOfColours(16, colours);
    const ExportedColours exported = ExportAsGif(*page, "256.gif");
    EXPECT_EQ(exported.DistinctEntries, 256u);
    ASSERT_EQ(exported.Pixels.size(), 256u);
    for (int y = 0; y < page->Height(); ++y)
        for (int x = 0; x < page->Width(); ++x)
            ASSERT_EQ(exported.Pixels[std::size_t(y) * 16 + x], ColourOf(*page, x, y)) << x << "," << y;
}

// 257 colours apart at six bits, two pairs of them parting only at the sixth
// bit of blue, the pairs 15 rows apart. Merging the two of one pair into their
// parent leaves 256; merging on would lose the other pair too. The error of a
// merged pixel is 2 at most, too little to move any neighbour to another entry.
TEST(GifWriterTest, PageOf257ColoursComesOutIn256) {
    std::vector<RgbColor> colours = SpreadColours();
    // Dropping (224, 224, 192) leaves 255 colours, so the two inserted partners make 257.
    colours.pop_back();
    const RgbColor pairs[2][2] = {{{0, 0, 0}, {0, 0, 4}}, {{224, 224, 128}, {224, 224, 132}}};
    const RgbColor means[2] = {{0, 0, 2}, {224, 224, 130}};
    colours.insert(colours.begin() + 1, pairs[0][1]);
    // (224, 224, 128) sits at index 254 before this insert, 255 after the first one, so its
    // partner lands at 256, the first pixel of row 16.
    colours.insert(std::find(colours.begin(), colours.end(), pairs[1][0]) + 1, pairs[1][1]);
    ASSERT_EQ(colours.size(), 257u);
    // The last row filled up with colours from the middle, away from both pairs.
    for (std::size_t i = 0; colours.size() % 16 != 0; ++i) colours.push_back(colours[128 + i]);
    const auto page = PageOfColours(16, colours);
    const ExportedColours exported = ExportAsGif(*page, "257.gif");
    EXPECT_EQ(exported.DistinctEntries, 256u);
    ASSERT_EQ(exported.Pixels.size(), 16u * 17);

    // Every pixel keeps its colour but those of one pair, which take their mean.
    std::vector<std::pair<RgbColor, RgbColor>> changed;  // (page colour, exported colour)
    for (int y = 0; y < page->Height(); ++y)
        for (int x = 0; x < page->Width(); ++x) {
            const RgbColor original = ColourOf(*page, x, y), out = exported.Pixels[std::size_t(y) * 16 + x];
            if (out != original) changed.emplace_back(original, out);
        }
    // Exactly two pixels change. Row order puts the first colour of a pair before its partner.
    ASSERT_EQ(changed.size(), 2u);
    // The test does not fix which pair the writer merges, so the first changed pixel decides which
    // pair is checked.
    const int pair = changed[0].first == pairs[1][0] || changed[0].first == pairs[1][1] ? 1 : 0;
    EXPECT_EQ(changed[0], std::make_pair(pairs[pair][0], means[pair]));
    EXPECT_EQ(changed[1], std::make_pair(pairs[pair][1], means[pair]));
}

// The writer's mapping followed step by step over its own colour table: serpentine
// rows, the errors kept in sixteenths and rounded to the nearest level when they
// reach a pixel, the nearest entry found by trying every entry (the first of
// equally near ones). A photo-like page has far more than 256 colours, so errors
// are everywhere and any slip in the order, the weights or the search shows.
TEST(GifWriterTest, IndicesAreTheSerpentineDiffusionOverTheColourTable) {
    const int width = 67, height = 41;
    const auto page = PhotoLikePage(width, height, 0x00);
    const auto path = Target("diffusion.gif");
    WriteGifFile(*page, path);
    const GifFile gif = ReadGif(ReadBytes(path));
    const std::vector<std::uint8_t> indices = ReadLzw(gif.Data).Indices;
    ASSERT_EQ(indices.size(), std::size_t(width) * height);

    // errors[row % 2][x + 1][channel], one spare pixel at each end.
    std::vector<std::array<int, 3>> errors[2] = {std::vector<std::array<int, 3>>(width + 2, {0, 0, 0}),
                                                 std::vector<std::array<int, 3>>(width + 2, {0, 0, 0})};
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        auto& here = errors[y % 2];
        auto& below = errors[(y + 1) % 2];
        // The next row is cleared before this row adds to it. The current row holds what the row
        // above pushed down.
        std::fill(below.begin(), below.end(), std::array<int, 3>{0, 0, 0});
        // Even rows run left to right and odd rows right to left.
        const int step = y % 2 == 0 ? 1 : -1;
        for (int n = 0, x = step > 0 ? 0 : width - 1; n < width; ++n, x += step) {
            const RgbColor c = ColourOf(*page, x, y);
            const int pixel[3] = {c.Red, c.Green, c.Blue};
            int value[3];
            // Errors are stored in sixteenths. (e + 8) >> 4 rounds to the nearest level, with the
            // shift flooring negatives: 24 gives 2 and -24 gives -1. The result is clamped to
            // 0..255.
            for (int k = 0; k < 3; ++k) value[k] = std::clamp(pixel[k] + ((here[x + 1][k] + 8) >> 4), 0, 255);
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                const RgbColor e = TableEntry(gif, std::size_t(i));
                const int d = (value[0] - e.Red) * (value[0] - e.Red) + (value[1] - e.Green) * (value[1] - e.Green) +
                              (value[2] - e.Blue) * (value[2] - e.Blue);
                // The strict comparison keeps the first of equally near entries.
                if (d < bestDistance) bestDistance = d, best = i;
            }
            // Mismatches are counted rather than asserted, so the whole page is checked before the
            // single expectation.
            differing += indices[std::size_t(y) * width + x] != best;
            const RgbColor chosen = TableEntry(gif, std::size_t(best));
            const int entry[3] = {chosen.Red, chosen.Green, chosen.Blue};
            for (int k = 0; k < 3; ++k) {
                // The error is taken from the rounded, clamped value, not the original pixel. The
                // weights 7, 3, 5 and 1 follow the direction of travel: a red error of 4 adds 28
                // ahead, 12 below behind, 20 below and 4 below ahead.
                const int error = value[k] - entry[k];
                here[x + 1 + step][k] += 7 * error;
                below[x + 1 - step][k] += 3 * error;
                below[x + 1][k] += 5 * error;
                below[x + 1 + step][k] += error;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(GifWriterTest, SidesUpTo65535AreWrittenAndLongerOnesRefusedWithoutAFile) {
    platform::TBitmap widest;
    widest.SetSize(65535, 1);
    const auto written = Target("widest.gif");
    WriteGifFile(widest, written);
    // The width is bytes 6–7 of the file, little-endian, and 65535 is the largest they hold.
    EXPECT_EQ(LittleEndian16(&ReadBytes(written)[6]), 65535);

    for (const auto& [width, height] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
        platform::TBitmap page;
        page.SetSize(width, height);
        const auto path = Target("too-large.gif");
        // Any earlier file is removed, so the check below shows whether this call left one.
        std::filesystem::remove(path);
        try {
            WriteGifFile(page, path);
            FAIL() << "no error";
        } catch (const platform::EPlatformError& e) {
            EXPECT_NE(std::string(e.what()).find("too large for a GIF"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(GifWriterTest, ReportsAFileThatCannotBeCreatedAndADiskThatRefusesTheData) {
    const auto blocker = Target("blocker");
    WriteBytes(blocker, {1});
    const auto page = PhotoLikePage(64, 64);
    // A regular file stands where a folder is needed, so creating a file inside it fails.
    // /dev/full opens but refuses every write.
    EXPECT_THROW(WriteGifFile(*page, blocker / "page.gif"), platform::EFCreateError);
    EXPECT_THROW(WriteGifFile(*page, "/dev/full"), platform::EWriteError);
}

}  // namespace
