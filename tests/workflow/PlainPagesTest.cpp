// Bilevel and colour pages written straight from their rows: their page bitmap
// files must be exactly the ones the RGBA route (DecodePage, then saving the
// bitmap) gives.
#include <tiffio.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "support/Scratch.h"
#include "workflow/JpegStrips.h"
#include "workflow/PageDecoding.h"
#include "workflow/PageRows.h"

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// One page of a test document, with the tags that choose the route.
struct Page {
    std::uint32_t Width = 45, Height = 23;
    std::uint16_t Compression = COMPRESSION_CCITTFAX4;
    std::uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
    bool NoPhotometric = false;
    std::uint16_t FillOrder = FILLORDER_MSB2LSB;
    std::uint32_t RowsPerStrip = 0;  // 0: the whole page in one strip
    std::uint32_t Group3Options = 0;
    std::uint16_t BitsPerSample = 1;
    std::uint16_t SamplesPerPixel = 1;
    bool ExtraSample = false;
    std::uint16_t Orientation = ORIENTATION_TOPLEFT;
    std::uint16_t PlanarConfig = PLANARCONFIG_CONTIG;
    std::uint16_t Subsampling = 2;  // YCbCr only, across and down
    bool Tiled = false;
    // JPEG: the tables once in the page's JPEGTables field rather than in every strip.
    bool SharedJpegTables = false;
    // The height the document's tags claim, when not the height encoded.
    std::uint32_t ClaimedHeight = 0;
    unsigned Seed = 1;
    // Changes the stored bytes of a strip once it is encoded.
    std::function<void(std::uint32_t strip, std::vector<std::uint8_t>& bytes)> Damage;
};

void SetTags(TIFF* tiff, const Page& page) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.Height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.BitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.SamplesPerPixel);
    if (page.ExtraSample) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!page.NoPhotometric) TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.Photometric);
    if (page.Photometric == PHOTOMETRIC_PALETTE) {
        // From blue to red.
        std::vector<std::uint16_t> red(std::size_t(1) << page.BitsPerSample), green(red.size()), blue(red.size());
        for (std::size_t i = 0; i < red.size(); ++i) {
            red[i] = std::uint16_t(i * 65535 / (red.size() - 1));
            blue[i] = std::uint16_t(65535 - red[i]);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    TIFFSetField(tiff, TIFFTAG_FILLORDER, page.FillOrder);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.Orientation);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.PlanarConfig);
    if (page.Photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, page.Subsampling, page.Subsampling);
    if (!TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.Compression)) throw std::runtime_error("codec");
    if (page.Compression == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, page.Group3Options);
    if (page.Compression == COMPRESSION_JPEG) {
        // Tables in every strip, so that strips copied as stored decode alone;
        // YCbCr made by libjpeg from the red, green and blue given.
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE,
                     page.SharedJpegTables ? JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF : 0);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        if (page.Photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (page.Tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.RowsPerStrip ? page.RowsPerStrip : page.Height);
    }
}

// Ink in runs and specks, different on every page and row, and rows of one
// colour: all bits clear, all set, and nearly so (a pixel of the other colour
// at the end, or only a bit after the last pixel set).
// Colour pages get every byte from a hash.
std::vector<std::uint8_t> PixelBytes(const Page& page, std::uint32_t rows, std::uint32_t rowBytes) {
    std::vector<std::uint8_t> bytes(std::size_t(rows) * rowBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t y = std::uint32_t(i / rowBytes), x = std::uint32_t(i % rowBytes);
        const bool last = x + 1 == rowBytes;
        const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u) ^ (page.Seed * 97u);
        if (page.SamplesPerPixel >= 3) {
            bytes[i] = std::uint8_t((h * 2246822519u) >> 24);
            continue;
        }
        switch ((y + page.Seed) % 7) {
        case 1: bytes[i] = 0x00; break;
        case 2: bytes[i] = 0xFF; break;
        case 3: bytes[i] = last ? 0x01 : 0x00; break;
        case 4: bytes[i] = last ? 0xF7 : 0xFF; break;
        default: bytes[i] = (x + y + page.Seed) % 5 == 0 ? 0xFF : (h >> 7) % 3 == 0 ? std::uint8_t(h >> 13) : 0;
        }
    }
    return bytes;
}

// Encodes each page with libtiff, then stores its strips (or tiles) as encoded,
// damaged where the page says so.
void WriteDocument(const std::filesystem::path& file, const std::vector<Page>& pages) {
    // New files rather than replaced ones: replacing one waits for the disk.
    std::filesystem::remove(file);
    Tiff document(TIFFOpen(file.c_str(), "w"));
    if (!document) throw std::runtime_error("cannot create " + file.string());
    const auto single = std::filesystem::path(file).replace_extension(".page.tiff");
    for (const Page& page : pages) {
        {
            std::filesystem::remove(single);
            Tiff tiff(TIFFOpen(single.c_str(), "w"));
            SetTags(tiff.get(), page);
            if (page.Tiled) {
                const std::uint32_t tileBytes = std::uint32_t(TIFFTileSize(tiff.get()));
                const std::vector<std::uint8_t> bytes = PixelBytes(page, 1, tileBytes);
                for (std::uint32_t tile = 0; tile < TIFFNumberOfTiles(tiff.get()); ++tile)
                    TIFFWriteEncodedTile(tiff.get(), tile, const_cast<std::uint8_t*>(bytes.data()), tileBytes);
            } else {
                const std::uint32_t rowBytes = std::uint32_t(TIFFScanlineSize(tiff.get()));
                const std::vector<std::uint8_t> bytes = PixelBytes(page, page.Height, rowBytes);
                const std::uint32_t rowsPerStrip = page.RowsPerStrip ? page.RowsPerStrip : page.Height;
                for (std::uint32_t top = 0, strip = 0; top < page.Height; top += rowsPerStrip, ++strip) {
                    const std::uint32_t rows = std::min(rowsPerStrip, page.Height - top);
                    if (TIFFWriteEncodedStrip(tiff.get(), strip, const_cast<std::uint8_t*>(&bytes[top * rowBytes]),
                                              tmsize_t(rows) * rowBytes) < 0)
                        throw std::runtime_error("cannot encode");
                }
            }
            TIFFWriteDirectory(tiff.get());
        }
        Tiff tiff(TIFFOpen(single.c_str(), "r"));
        SetTags(document.get(), page);
        if (page.ClaimedHeight) TIFFSetField(document.get(), TIFFTAG_IMAGELENGTH, page.ClaimedHeight);
        std::uint32_t tableBytes = 0;
        void* tables = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_JPEGTABLES, &tableBytes, &tables))
            TIFFSetField(document.get(), TIFFTAG_JPEGTABLES, tableBytes, tables);
        const bool tiled = TIFFIsTiled(tiff.get());
        const std::uint32_t chunks = tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
        for (std::uint32_t chunk = 0; chunk < chunks; ++chunk) {
            std::vector<std::uint8_t> raw(1 << 20);
            const tmsize_t size = tiled ? TIFFReadRawTile(tiff.get(), chunk, raw.data(), tmsize_t(raw.size()))
                                        : TIFFReadRawStrip(tiff.get(), chunk, raw.data(), tmsize_t(raw.size()));
            raw.resize(std::size_t(std::max<tmsize_t>(size, 0)));
            if (page.Damage) page.Damage(chunk, raw);
            if (tiled) TIFFWriteRawTile(document.get(), chunk, raw.data(), tmsize_t(raw.size()));
            else TIFFWriteRawStrip(document.get(), chunk, raw.data(), tmsize_t(raw.size()));
        }
        TIFFWriteDirectory(document.get());
    }
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PlainPagesTest : public ::testing::Test {
protected:
    PlainPagesTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = ScratchRoot() / "PlainPages" / info->name();
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        File = Dir / "doc.tiff";
    }

    // The page bitmap files of every page the RGBA route gives.
    std::vector<std::vector<std::uint8_t>> RgbaRouteFiles() {
        std::vector<std::vector<std::uint8_t>> files;
        auto tiff = PageTiff::Open(File);
        const PageSize size = tiff->CurrentPageSize();
        platform::TBitmap bitmap;  // one for all pages, as the open uses it
        for (std::uint32_t i = 0; i < tiff->PageCount(); ++i) {
            tiff->DecodePage(i, size, bitmap);
            std::filesystem::remove(Dir / "rgba.bmp");
            bitmap.SaveToFile(Dir / "rgba.bmp");
            files.push_back(ReadBytes(Dir / "rgba.bmp"));
        }
        return files;
    }

    // Writes a document of `page` and a second page like it with other pixels,
    // and gives the files the RGBA route makes of the two, which must differ.
    std::vector<std::vector<std::uint8_t>> TwoPagesByTheRgbaRoute(const Page& page) {
        Page second = page;
        second.Seed = 2;
        WriteDocument(File, {page, second});
        auto files = RgbaRouteFiles();
        EXPECT_EQ(files.size(), 2u);
        if (files.size() == 2) EXPECT_NE(files[0], files[1]);
        return files;
    }

    // An unusual page between two plain ones: the route is chosen page by page,
    // and the open's files are the RGBA route's.
    void ExpectOnlyTheMiddlePageToTakeTheRgbaRoute(const Page& plain, const Page& unusual) {
        WriteDocument(File, {plain, unusual, plain});
        EXPECT_EQ(PlainRouteTaken(), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(OpenFiles(), RgbaRouteFiles());
    }

    // The files the open writes, every page by its own route.
    std::vector<std::vector<std::uint8_t>> OpenFiles() {
        const auto folder = Dir / "pages";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto tiff = PageTiff::Open(File);
        WritePageBitmaps(*tiff, tiff->PageCount(), folder);
        std::vector<std::vector<std::uint8_t>> files;
        for (std::uint32_t i = 0; i < tiff->PageCount(); ++i)
            files.push_back(ReadBytes(folder / (std::to_string(i) + ".bmp")));
        return files;
    }

    // Which pages the plain route writes, and the files it writes (empty for
    // the pages it leaves to the RGBA route).
    std::vector<bool> PlainRouteTaken(std::vector<std::vector<std::uint8_t>>* files = nullptr) {
        std::vector<bool> taken;
        auto tiff = PageTiff::Open(File);
        const PageSize size = tiff->CurrentPageSize();
        for (std::uint32_t i = 0; i < tiff->PageCount(); ++i) {
            const auto file = Dir / "plain.bmp";
            std::filesystem::remove(file);
            taken.push_back(tiff->WritePlainPage(i, size, file));
            EXPECT_EQ(std::filesystem::exists(file), taken.back()) << "page " << i;
            if (files) files->push_back(ReadBytes(file));
        }
        return taken;
    }
    // Page `index` written straight from libjpeg's rows, if it can be.
    bool WrittenByJpegStrips(std::uint32_t index, const std::filesystem::path& file) {
        Tiff tiff(TIFFOpen(File.c_str(), "r"));
        PageSize size{};
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &size.Width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &size.Height);
        std::uint32_t rowsPerStrip = 0;
        if (!TIFFSetDirectory(tiff.get(), index) ||
            !TIFFSetField(tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) ||
            !TIFFGetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
            throw std::runtime_error("cannot read page " + std::to_string(index));
        JpegStrips strips(tiff.get(), size);
        PageRowWriter writer;
        return writer.WriteDecoded(size, rowsPerStrip, file, strips);
    }

    std::vector<std::vector<std::uint8_t>> PlainRouteFiles() {
        std::vector<std::vector<std::uint8_t>> files;
        const std::vector<bool> taken = PlainRouteTaken(&files);
        EXPECT_EQ(taken, std::vector<bool>(files.size(), true));
        return files;
    }

    std::filesystem::path Dir;
    std::filesystem::path File;
};

std::string Describe(const Page& page) {
    return "compression " + std::to_string(page.Compression) + ", photometric " + std::to_string(page.Photometric) +
           ", fill order " + std::to_string(page.FillOrder) + ", width " + std::to_string(page.Width) +
           ", rows per strip " + std::to_string(page.RowsPerStrip);
}

// Strip damage: strip `which` cut to a part of its bytes, or its last two
// thirds overwritten with one value.
std::function<void(std::uint32_t, std::vector<std::uint8_t>&)> cutTo(std::uint32_t which, double part) {
    return [=](std::uint32_t strip, std::vector<std::uint8_t>& bytes) {
        if (strip == which) bytes.resize(std::size_t(double(bytes.size()) * part));
    };
}
std::function<void(std::uint32_t, std::vector<std::uint8_t>&)> overwrite(std::uint32_t which, std::uint8_t value) {
    return [=](std::uint32_t strip, std::vector<std::uint8_t>& bytes) {
        if (strip == which) std::fill(bytes.begin() + std::ptrdiff_t(bytes.size() / 3), bytes.end(), value);
    };
}

// Comment segments put after the start of image of strip `which`, so that it
// holds `total` bytes and is still a valid JPEG stream.
std::function<void(std::uint32_t, std::vector<std::uint8_t>&)> padTo(std::uint32_t which, std::size_t total) {
    return [=](std::uint32_t strip, std::vector<std::uint8_t>& bytes) {
        if (strip != which) return;
        if (total < bytes.size() + 4) throw std::runtime_error("no room for a comment segment");
        std::vector<std::uint8_t> comments;
        for (std::size_t room = total - bytes.size(); room > 0;) {
            // A segment: its marker, its length (two bytes and its text), at most 65,533 bytes of text.
            std::size_t segment = std::min<std::size_t>(room, 65537);
            if (room - segment != 0 && room - segment < 4) segment -= 4;
            const std::size_t length = segment - 2;
            comments.insert(comments.end(), {0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length)});
            comments.resize(comments.size() + length - 2, 'c');
            room -= segment;
        }
        bytes.insert(bytes.begin() + 2, comments.begin(), comments.end());
    };
}

Page JpegYcbcrPage(std::uint32_t width, std::uint32_t rowsPerStrip) {
    Page page;
    page.Width = width;
    page.RowsPerStrip = rowsPerStrip;
    page.Compression = COMPRESSION_JPEG;
    page.Photometric = PHOTOMETRIC_YCBCR;
    page.BitsPerSample = 8;
    page.SamplesPerPixel = 3;
    page.SharedJpegTables = true;
    return page;
}

}  // namespace

TEST_F(PlainPagesTest, BilevelPagesAreWrittenAsTheRgbaRouteWritesThem) {
    struct Codec {
        std::uint16_t Compression;
        std::uint32_t Group3Options;
    };
    const Codec codecs[] = {{COMPRESSION_CCITTFAX4, 0},
                            {COMPRESSION_CCITTFAX3, 0},
                            {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS},
                            {COMPRESSION_CCITTRLE, 0},
                            {COMPRESSION_CCITTRLEW, 0},
                            {COMPRESSION_NONE, 0},
                            {COMPRESSION_PACKBITS, 0},
                            {COMPRESSION_LZW, 0},
                            {COMPRESSION_ADOBE_DEFLATE, 0}};
    // Widths of whole bytes and of bytes in part; one strip and strips of a few rows.
    const struct {
        std::uint32_t Width, RowsPerStrip;
    } layouts[] = {{1, 0}, {13, 4}, {64, 0}, {77, 4}};
    for (const Codec& codec : codecs)
        for (const std::uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK})
            for (const std::uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB})
                for (const auto& layout : layouts) {
                    Page page;
                    page.Width = layout.Width;
                    page.RowsPerStrip = layout.RowsPerStrip;
                    page.Compression = codec.Compression;
                    page.Group3Options = codec.Group3Options;
                    page.Photometric = photometric;
                    page.FillOrder = fillOrder;
                    SCOPED_TRACE(Describe(page));
                    const auto expected = TwoPagesByTheRgbaRoute(page);
                    ASSERT_EQ(expected.size(), 2u);
                    // libtiff reads back only some of the word-aligned strips it
                    // writes; a page it cannot read takes the RGBA route.
                    if (codec.Compression == COMPRESSION_CCITTRLEW) EXPECT_EQ(OpenFiles(), expected);
                    else EXPECT_EQ(PlainRouteFiles(), expected);
                }
}

TEST_F(PlainPagesTest, UnusualPagesTakeTheRgbaRoute) {
    auto with = [](std::function<void(Page&)> change) {
        Page page;
        page.Compression = COMPRESSION_NONE;
        change(page);
        return page;
    };
    const struct {
        const char* Name;
        Page Unusual;
    } cases[] = {
        {"tiles", with([](Page& p) { p.Tiled = true; })},
        {"2 bits", with([](Page& p) { p.BitsPerSample = 2; })},
        {"4 bits", with([](Page& p) { p.BitsPerSample = 4; })},
        {"8 bits", with([](Page& p) { p.BitsPerSample = 8; })},
        {"bottom row first", with([](Page& p) { p.Orientation = ORIENTATION_BOTLEFT; })},
        {"right to left", with([](Page& p) { p.Orientation = ORIENTATION_TOPRIGHT; })},
        {"palette", with([](Page& p) { p.Photometric = PHOTOMETRIC_PALETTE; })},
        {"no photometric", with([](Page& p) { p.NoPhotometric = true; })},
        {"extra sample", with([](Page& p) {
             p.SamplesPerPixel = 2;
             p.ExtraSample = true;
             p.Photometric = PHOTOMETRIC_MINISBLACK;
         })},
        {"narrower", with([](Page& p) { p.Width = 30; })},
        {"wider", with([](Page& p) { p.Width = 60; })},
        {"shorter", with([](Page& p) { p.Height = 10; })},
        {"taller", with([](Page& p) { p.Height = 40; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectOnlyTheMiddlePageToTakeTheRgbaRoute(Page{}, c.Unusual);
    }
}

TEST_F(PlainPagesTest, DamagedStripsComeOutAsOnTheRgbaRoute) {
    const struct {
        const char* Name;
        std::uint16_t Compression;
        std::uint16_t Photometric;
        std::uint32_t RowsPerStrip;
        std::function<void(std::uint32_t, std::vector<std::uint8_t>&)> Damage;
    } cases[] = {
        {"Group 4 cut short", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, cutTo(0, 0.5)},
        // A strip cut short still decodes, leaving rows of the strip before it.
        {"Group 4, a middle strip cut short", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 4, cutTo(2, 0.4)},
        {"Group 4, first strip empty", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 4, cutTo(0, 0)},
        {"Group 4, last strip empty", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 4, cutTo(5, 0)},
        {"Group 4 garbled", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 4, overwrite(1, 0x00)},
        {"Group 3 garbled", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISBLACK, 0, overwrite(0, 0xA5)},
        {"LZW cut short", COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 4, cutTo(1, 0.5)},
        {"PackBits cut short", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, 0, cutTo(0, 0.5)},
        {"uncompressed, first strip empty", COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 4, cutTo(0, 0)},
        {"uncompressed cut short", COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, cutTo(0, 0.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Page damaged;
        damaged.Compression = c.Compression;
        damaged.Photometric = c.Photometric;
        damaged.RowsPerStrip = c.RowsPerStrip;
        damaged.Damage = c.Damage;
        Page plain = damaged;
        plain.Damage = nullptr;
        plain.Seed = 3;
        WriteDocument(File, {plain, damaged, plain});
        EXPECT_EQ(OpenFiles(), RgbaRouteFiles());
    }
}

TEST_F(PlainPagesTest, ColourPagesAreWrittenAsTheRgbaRouteWritesThem) {
    const struct {
        std::uint16_t Compression, Photometric, Subsampling;
    } codecs[] = {{COMPRESSION_NONE, PHOTOMETRIC_RGB, 0},
                  {COMPRESSION_LZW, PHOTOMETRIC_RGB, 0},
                  {COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 0},
                  {COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, 0},
                  {COMPRESSION_JPEG, PHOTOMETRIC_RGB, 0},
                  {COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 2},
                  {COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 1}};
    // Odd widths and even ones; one strip and strips of 16 rows, the last one
    // of an odd number of rows.
    const struct {
        std::uint32_t Width, RowsPerStrip;
    } layouts[] = {{1, 0}, {13, 16}, {64, 0}, {77, 16}};
    for (const auto& codec : codecs)
        for (const auto& layout : layouts) {
            Page page;
            page.Width = layout.Width;
            page.RowsPerStrip = layout.RowsPerStrip;
            page.Compression = codec.Compression;
            page.Photometric = codec.Photometric;
            page.Subsampling = codec.Subsampling;
            page.BitsPerSample = 8;
            page.SamplesPerPixel = 3;
            SCOPED_TRACE(Describe(page) + ", subsampling " + std::to_string(codec.Subsampling));
            const auto expected = TwoPagesByTheRgbaRoute(page);
            ASSERT_EQ(expected.size(), 2u);
            EXPECT_EQ(PlainRouteFiles(), expected);
        }
}

TEST_F(PlainPagesTest, UnusualColourPagesTakeTheRgbaRoute) {
    auto with = [](std::function<void(Page&)> change) {
        Page page;
        page.Compression = COMPRESSION_NONE;
        page.Photometric = PHOTOMETRIC_RGB;
        page.BitsPerSample = 8;
        page.SamplesPerPixel = 3;
        change(page);
        return page;
    };
    const struct {
        const char* Name;
        Page Unusual;
    } cases[] = {
        {"tiles", with([](Page& p) { p.Tiled = true; })},
        {"16 bits", with([](Page& p) { p.BitsPerSample = 16; })},
        {"extra sample", with([](Page& p) {
             p.SamplesPerPixel = 4;
             p.ExtraSample = true;
         })},
        {"separate planes", with([](Page& p) { p.PlanarConfig = PLANARCONFIG_SEPARATE; })},
        {"YCbCr not from JPEG", with([](Page& p) { p.Photometric = PHOTOMETRIC_YCBCR; })},
        {"YCbCr not from JPEG, not subsampled", with([](Page& p) {
             p.Photometric = PHOTOMETRIC_YCBCR;
             p.Subsampling = 1;
         })},
        {"three grey samples", with([](Page& p) { p.Photometric = PHOTOMETRIC_MINISBLACK; })},
        {"no photometric", with([](Page& p) { p.NoPhotometric = true; })},
        {"bottom row first", with([](Page& p) { p.Orientation = ORIENTATION_BOTLEFT; })},
        {"right to left", with([](Page& p) { p.Orientation = ORIENTATION_TOPRIGHT; })},
        {"narrower", with([](Page& p) { p.Width = 30; })},
        {"taller", with([](Page& p) { p.Height = 40; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectOnlyTheMiddlePageToTakeTheRgbaRoute(with([](Page&) {}), c.Unusual);
    }
}

TEST_F(PlainPagesTest, DamagedColourStripsComeOutAsOnTheRgbaRoute) {
    const struct {
        const char* Name;
        std::uint16_t Compression;
        std::uint16_t Photometric;
        std::function<void(std::uint32_t, std::vector<std::uint8_t>&)> Damage;
    } cases[] = {
        {"JPEG YCbCr, first strip cut short", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, cutTo(0, 0.5)},
        {"JPEG YCbCr, last strip empty", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, cutTo(1, 0)},
        {"JPEG YCbCr garbled", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, overwrite(0, 0x00)},
        {"JPEG RGB garbled", COMPRESSION_JPEG, PHOTOMETRIC_RGB, overwrite(1, 0xA5)},
        {"LZW cut short", COMPRESSION_LZW, PHOTOMETRIC_RGB, cutTo(0, 0.5)},
        {"Deflate cut short", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, cutTo(1, 0.5)},
        {"uncompressed, first strip empty", COMPRESSION_NONE, PHOTOMETRIC_RGB, cutTo(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Page damaged;
        damaged.Compression = c.Compression;
        damaged.Photometric = c.Photometric;
        damaged.BitsPerSample = 8;
        damaged.SamplesPerPixel = 3;
        damaged.RowsPerStrip = 16;
        damaged.Damage = c.Damage;
        Page plain = damaged;
        plain.Damage = nullptr;
        plain.Seed = 3;
        WriteDocument(File, {plain, damaged, plain});
        EXPECT_EQ(PlainRouteTaken()[0], true);
        EXPECT_EQ(OpenFiles(), RgbaRouteFiles());
    }
}

TEST_F(PlainPagesTest, JpegStripsAreDecodedStraightIntoThePageFile) {
    // Narrow and odd widths, strips of 16 rows with a last one of 7, and one
    // strip of 23 rows of 12,000 bytes, more than a band holds.
    const struct {
        std::uint32_t Width, RowsPerStrip;
    } layouts[] = {{1, 0}, {13, 16}, {77, 16}, {3000, 0}};
    for (const std::uint16_t subsampling : {2, 1})
        for (const bool sharedTables : {false, true})
            for (const auto& layout : layouts) {
                Page page;
                page.Width = layout.Width;
                page.RowsPerStrip = layout.RowsPerStrip;
                page.Compression = COMPRESSION_JPEG;
                page.Photometric = PHOTOMETRIC_YCBCR;
                page.Subsampling = subsampling;
                page.SharedJpegTables = sharedTables;
                page.BitsPerSample = 8;
                page.SamplesPerPixel = 3;
                SCOPED_TRACE(Describe(page) + ", subsampling " + std::to_string(subsampling) +
                             (sharedTables ? ", shared tables" : ""));
                const auto expected = TwoPagesByTheRgbaRoute(page);
                ASSERT_EQ(expected.size(), 2u);
                for (std::uint32_t i = 0; i < 2; ++i) {
                    const auto file = Dir / "straight.bmp";
                    ASSERT_TRUE(WrittenByJpegStrips(i, file)) << "page " << i;
                    EXPECT_EQ(ReadBytes(file), expected[i]) << "page " << i;
                }
                EXPECT_EQ(OpenFiles(), expected);
            }
}

TEST_F(PlainPagesTest, JpegStripsLibtiffReadsOtherwiseAreLeftToIt) {
    auto with = [](std::function<void(Page&)> change) {
        Page page;
        page.Compression = COMPRESSION_JPEG;
        page.Photometric = PHOTOMETRIC_YCBCR;
        page.BitsPerSample = 8;
        page.SamplesPerPixel = 3;
        page.RowsPerStrip = 16;
        page.SharedJpegTables = true;
        change(page);
        return page;
    };
    const struct {
        const char* Name;
        Page Odd;
    } cases[] = {
        {"garbled", with([](Page& p) { p.Damage = overwrite(0, 0x00); })},
        {"cut short", with([](Page& p) { p.Damage = cutTo(1, 0.5); })},
        {"last strip empty", with([](Page& p) { p.Damage = cutTo(1, 0); })},
        // The last strip holds 7 rows; the tags give it 4, or 10.
        {"last strip taller than the tags say", with([](Page& p) { p.ClaimedHeight = 20; })},
        {"last strip shorter than the tags say", with([](Page& p) { p.ClaimedHeight = 26; })},
        {"sampling not as the tags say", with([](Page& p) {
             p.Damage = [](std::uint32_t, std::vector<std::uint8_t>& bytes) {
                 // The first component's sampling in the frame header: 2 x 2 made 2 x 1.
                 for (std::size_t i = 0; i + 12 < bytes.size(); ++i)
                     if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
                         bytes[i + 11] = 0x21;
                         break;
                     }
             };
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Page plain = c.Odd;
        plain.Damage = nullptr;
        plain.Seed = 3;
        WriteDocument(File, {c.Odd, plain});
        const auto file = Dir / "straight.bmp";
        EXPECT_FALSE(WrittenByJpegStrips(0, file));
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(OpenFiles(), RgbaRouteFiles());
    }
}

// A strip of more than 1 MiB that holds more than ten times a strip's decoded
// size and 4 KiB is read by libtiff only that far: here the rest of its comments
// and its image are lost, and the strip does not decode (a first strip leaves
// the page white, a later one the rows of the strip before it). The page comes
// out as on the RGBA route, never as its whole stream decodes.
TEST_F(PlainPagesTest, JpegStripsLibtiffReadsInPartComeOutAsOnTheRgbaRoute) {
    for (const std::uint32_t strip : {0u, 1u}) {
        SCOPED_TRACE("strip " + std::to_string(strip));
        Page padded = JpegYcbcrPage(150, 16);
        padded.Damage = padTo(strip, 3 << 20);
        Page plain = padded;
        plain.Damage = nullptr;
        WriteDocument(File, {padded, plain});
        const auto expected = RgbaRouteFiles();
        ASSERT_EQ(expected.size(), 2u);
        // The same pixels: only what libtiff leaves unread tells the two apart.
        EXPECT_NE(expected[0], expected[1]);
        EXPECT_EQ(OpenFiles(), expected);
    }
}

// Whether a strip goes straight from libjpeg, at the edges of libtiff's bound:
// ten times the decoded size of a whole strip of the page (three bytes a pixel,
// a last strip of fewer rows counted as a whole one) plus 4 KiB, for strips of
// more than 1 MiB. Every page comes out as on the RGBA route all the same.
TEST_F(PlainPagesTest, JpegStripsGoStraightOnlyWhenLibtiffReadsThemWhole) {
    // 2,176 pixels of 16 rows make 104,448 bytes: their bound is exactly 1 MiB.
    // (libtiff writes the byte counts of strips under 6,554 bytes in 16 bits.)
    const struct {
        const char* Name;
        std::uint32_t Width, Strip;
        std::size_t Bytes;
        bool Straight;
    } cases[] = {
        {"1 MiB, a small strip", 137, 0, 1 << 20, true},
        {"a byte over 1 MiB, a small strip", 137, 0, (1 << 20) + 1, false},
        {"at the bound", 2176, 0, (1 << 20) + 9, true},
        {"over the bound", 2176, 0, (1 << 20) + 10, false},
        {"at the bound, the last strip of 7 rows", 2176, 1, (1 << 20) + 9, true},
        {"over the bound, the last strip of 7 rows", 2176, 1, (1 << 20) + 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Page page = JpegYcbcrPage(c.Width, 16);
        page.Damage = padTo(c.Strip, c.Bytes);
        WriteDocument(File, {page});
        const auto file = Dir / "straight.bmp";
        EXPECT_EQ(WrittenByJpegStrips(0, file), c.Straight);
        EXPECT_EQ(OpenFiles(), RgbaRouteFiles());
    }
}

// A later page wider than the first gives the leftmost columns of each row,
// exactly as libtiff decodes that page at its own size, whatever its layout:
// also where libtiff, drawing it at the first page's width, skips the rest of
// each row wrongly (a rest that is not a whole number of bytes of small pixels
// or of YCbCr blocks, pixels of several bytes of grey or palette).
TEST_F(PlainPagesTest, WiderPagesGiveTheirLeftmostColumnsAsLibtiffDecodesThem) {
    // 44 pixels: a whole number of YCbCr blocks and of bytes of pixels of 2 or 4
    // bits, where a rest of 7 pixels is not; 24 rows, whole rows of YCbCr blocks.
    auto with = [](std::function<void(Page&)> change) {
        Page page;
        page.Width = 44;
        page.Height = 24;
        page.Compression = COMPRESSION_NONE;
        change(page);
        return page;
    };
    auto grey = [](std::uint16_t bits) {
        return [bits](Page& p) {
            p.BitsPerSample = bits;
            p.Photometric = PHOTOMETRIC_MINISBLACK;
        };
    };
    auto withExtraSample = [](std::uint16_t photometric) {
        return [photometric](Page& p) {
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 2;
            p.ExtraSample = true;
            p.Photometric = photometric;
        };
    };
    auto ycbcr = [](std::uint16_t subsampling) {
        return [subsampling](Page& p) {
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 3;
            p.Photometric = PHOTOMETRIC_YCBCR;
            p.Subsampling = subsampling;
        };
    };
    const struct {
        const char* Name;
        Page First;
    } cases[] = {
        {"1 bit", with([](Page&) {})},
        {"1 bit, Group 4", with([](Page& p) { p.Compression = COMPRESSION_CCITTFAX4; })},
        {"2 bits", with(grey(2))},
        {"4 bits", with(grey(4))},
        {"4-bit palette", with([](Page& p) {
             p.BitsPerSample = 4;
             p.Photometric = PHOTOMETRIC_PALETTE;
         })},
        {"16 bits", with(grey(16))},
        {"16 bits, tiles", with([&](Page& p) {
             grey(16)(p);
             p.Tiled = true;
         })},
        {"grey and an extra sample", with(withExtraSample(PHOTOMETRIC_MINISBLACK))},
        {"palette and an extra sample", with(withExtraSample(PHOTOMETRIC_PALETTE))},
        {"YCbCr 2 x 2", with(ycbcr(2))},
        {"YCbCr 4 x 4", with(ycbcr(4))},
    };
    for (const std::uint32_t wider : {7u, 14u})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + ", wider by " + std::to_string(wider));
            Page later = c.First;
            later.Width += wider;
            later.Seed = 5;  // pixels that differ within every row and tile
            WriteDocument(File, {c.First, later});
            const std::vector<std::uint8_t> file = OpenFiles().at(1);
            const std::uint32_t W = c.First.Width, H = c.First.Height;
            ASSERT_EQ(file.size(), 54 + 4 * std::size_t(W) * H);

            Tiff tiff(TIFFOpen(File.c_str(), "r"));
            ASSERT_TRUE(tiff && TIFFSetDirectory(tiff.get(), 1));
            std::vector<std::uint32_t> raster(std::size_t(later.Width) * H, 0xFFFFFFFFu);
            ASSERT_TRUE(TIFFReadRGBAImage(tiff.get(), later.Width, H, raster.data(), 0));
            // Both run bottom row first.
            int wrong = 0;
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) {
                    const std::uint32_t p = raster[std::size_t(y) * later.Width + x];
                    const std::uint8_t* b = &file[54 + 4 * (std::size_t(y) * W + x)];
                    wrong += b[0] != std::uint8_t(p >> 16) || b[1] != std::uint8_t(p >> 8) || b[2] != std::uint8_t(p) ||
                             b[3] != std::uint8_t(p >> 24);
                }
            EXPECT_EQ(wrong, 0);
        }
}
