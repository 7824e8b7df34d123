#include "support/TiffFixtures.h"

#include <tiffio.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace tiff_fixtures {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

void Fail(const std::filesystem::path& file, const std::string& what) {
    throw std::runtime_error("cannot write " + file.string() + ": " + what);
}

std::vector<std::uint8_t> Row(const Page& page, std::uint32_t y) {
    std::vector<std::uint8_t> row;
    if (page.Kind == PageKind::Bilevel) {
        row.assign((page.Width + 7) / 8, 0);
        for (std::uint32_t x = 0; x < page.Width; ++x)
            if (page.Pixel(x, y).G < 128) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        return row;
    }
    const bool alpha = page.Kind == PageKind::Rgba;
    for (std::uint32_t x = 0; x < page.Width; ++x) {
        const Rgba c = page.Pixel(x, y);
        row.insert(row.end(), {c.R, c.G, c.B});
        if (alpha) row.push_back(c.A);
    }
    return row;
}

void WritePage(TIFF* tiff, const std::filesystem::path& file, const Page& page, std::uint16_t number,
               std::uint16_t pageCount) {
    const bool bilevel = page.Kind == PageKind::Bilevel;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, number, pageCount);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.Height);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
    if (bilevel) {
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    } else {
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.Kind == PageKind::Rgba ? 4 : 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (page.Kind == PageKind::Rgba) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
    }
    if (!TIFFSetField(tiff, TIFFTAG_COMPRESSION, CompressionCode(page.Codec)))
        Fail(file, "compression not available");
    if (page.Codec == Compression::Jpeg) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
    if (page.Codec == Compression::Webp) TIFFSetField(tiff, TIFFTAG_WEBP_LOSSLESS, 1);
    const std::uint32_t rowsPerStrip = page.Codec == Compression::Jpeg ? 16u : std::max(page.Height, 1u);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // Whole strips: some codecs cannot encode scan line by scan line.
    for (std::uint32_t top = 0, strip = 0; top < page.Height; top += rowsPerStrip, ++strip) {
        std::vector<std::uint8_t> data;
        for (std::uint32_t y = top; y < std::min(page.Height, top + rowsPerStrip); ++y) {
            const std::vector<std::uint8_t> row = Row(page, y);
            data.insert(data.end(), row.begin(), row.end());
        }
        if (TIFFWriteEncodedStrip(tiff, strip, data.data(), tmsize_t(data.size())) < 0)
            Fail(file, "strip " + std::to_string(strip));
    }
    if (!TIFFWriteDirectory(tiff)) Fail(file, "directory");
}

}  // namespace

std::uint16_t CompressionCode(Compression compression) {
    switch (compression) {
    case Compression::None: return COMPRESSION_NONE;
    case Compression::Lzw: return COMPRESSION_LZW;
    case Compression::PackBits: return COMPRESSION_PACKBITS;
    case Compression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    case Compression::Jpeg: return COMPRESSION_JPEG;
    case Compression::Group4: return COMPRESSION_CCITTFAX4;
    case Compression::Lzma: return COMPRESSION_LZMA;
    case Compression::Zstd: return COMPRESSION_ZSTD;
    case Compression::Webp: return COMPRESSION_WEBP;
    case Compression::Jbig: return COMPRESSION_JBIG;
    }
    return COMPRESSION_NONE;
}

Page SolidPage(std::uint32_t width, std::uint32_t height, Rgba colour, Compression compression) {
    Page page;
    page.Width = width;
    page.Height = height;
    page.Codec = compression;
    page.Pixel = [colour](std::uint32_t, std::uint32_t) { return colour; };
    if (compression == Compression::Group4 || compression == Compression::Jbig) page.Kind = PageKind::Bilevel;
    return page;
}

Page SplitPage(std::uint32_t width, std::uint32_t height, Rgba left, Rgba right, Compression compression) {
    Page page = SolidPage(width, height, left, compression);
    page.Pixel = [=](std::uint32_t x, std::uint32_t) { return x < width / 2 ? left : right; };
    return page;
}

void WriteTiff(const std::filesystem::path& file, const std::vector<Page>& pages) {
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(file.c_str(), "w"));
    if (!tiff) Fail(file, "cannot create");
    for (std::size_t i = 0; i < pages.size(); ++i)
        WritePage(tiff.get(), file, pages[i], std::uint16_t(i), std::uint16_t(pages.size()));
}

RawPage RawRgbPage(std::uint32_t width, std::uint32_t height, Rgba colour, std::size_t stripBytes) {
    RawPage page;
    page.Fields = {{256, 4, {width}},      {257, 4, {height}}, {258, 3, {8, 8, 8}}, {259, 3, {COMPRESSION_NONE}},
                   {262, 3, {PHOTOMETRIC_RGB}}, {277, 3, {3}},      {278, 4, {height}},  {284, 3, {PLANARCONFIG_CONTIG}}};
    const std::size_t pixelBytes = std::size_t(width) * height * 3;
    page.Strip.resize(std::min(stripBytes, pixelBytes));
    for (std::size_t i = 0; i < page.Strip.size(); ++i)
        page.Strip[i] = i % 3 == 0 ? colour.R : i % 3 == 1 ? colour.G : colour.B;
    page.Strip.resize(stripBytes == SIZE_MAX ? pixelBytes : stripBytes, 0);
    return page;
}

namespace {

// Builds a classic TIFF in memory, in either byte order.
class RawTiffBuilder {
public:
    explicit RawTiffBuilder(std::vector<std::uint8_t> start) : out_(std::move(start)) {
        bigEndian_ = out_.at(0) == 'M';
    }

    std::uint32_t Get32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(out_.at(at + i)) << (bigEndian_ ? 8 * (3 - i) : 8 * i);
        return v;
    }
    std::uint16_t Get16(std::size_t at) const {
        return bigEndian_ ? std::uint16_t(out_.at(at) << 8 | out_.at(at + 1))
                          : std::uint16_t(out_.at(at) | out_.at(at + 1) << 8);
    }
    void Put16(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 2; ++i) out_.at(at + i) = std::uint8_t(v >> (bigEndian_ ? 8 * (1 - i) : 8 * i));
    }
    void Put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.at(at + i) = std::uint8_t(v >> (bigEndian_ ? 8 * (3 - i) : 8 * i));
    }

    // Appends the pages, the first linked from `linkAt` (where a directory offset
    // goes), each to the next; returns where the last one's link is.
    std::size_t AppendPages(std::size_t linkAt, const std::vector<RawPage>& pages) {
        for (const RawPage& page : pages) {
            if (out_.size() % 2) out_.push_back(0);
            const std::uint32_t stripAt = std::uint32_t(out_.size());
            out_.insert(out_.end(), page.Strip.begin(), page.Strip.end());
            if (out_.size() % 2) out_.push_back(0);
            std::vector<RawField> fields = page.Fields;
            fields.push_back({273, 4, {stripAt}});
            fields.push_back({279, 4, {std::uint32_t(page.Strip.size())}});
            std::sort(fields.begin(), fields.end(), [](const RawField& a, const RawField& b) { return a.Tag < b.Tag; });

            // Values that do not fit an entry go before the directory.
            std::vector<std::uint32_t> valueAt(fields.size(), 0);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::size_t size = fields[i].Values.size() * (fields[i].Type == 3 ? 2 : 4);
                if (size <= 4) continue;
                valueAt[i] = std::uint32_t(out_.size());
                out_.resize(out_.size() + size + size % 2);
            }
            const std::size_t dirAt = out_.size();
            Put32(linkAt, std::uint32_t(dirAt));
            out_.resize(dirAt + 2 + 12 * fields.size() + 4, 0);
            Put16(dirAt, std::uint32_t(fields.size()));
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const RawField& f = fields[i];
                const std::size_t entry = dirAt + 2 + 12 * i;
                Put16(entry, f.Tag);
                Put16(entry + 2, f.Type);
                Put32(entry + 4, std::uint32_t(f.Values.size()));
                std::size_t at = valueAt[i] ? valueAt[i] : entry + 8;
                if (valueAt[i]) Put32(entry + 8, valueAt[i]);
                for (std::uint32_t v : f.Values) {
                    if (f.Type == 3) {
                        Put16(at, v);
                        at += 2;
                    } else {
                        Put32(at, v);
                        at += 4;
                    }
                }
            }
            linkAt = dirAt + 2 + 12 * fields.size();
        }
        return linkAt;
    }

    void Save(const std::filesystem::path& file) const {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        if (!f.write(reinterpret_cast<const char*>(out_.data()), std::streamsize(out_.size())))
            Fail(file, "cannot write");
    }

private:
    std::vector<std::uint8_t> out_;
    bool bigEndian_ = false;
};

}  // namespace

void WriteRawTiff(const std::filesystem::path& file, const std::vector<RawPage>& pages) {
    RawTiffBuilder builder({'I', 'I', 42, 0, 0, 0, 0, 0});
    builder.AppendPages(4, pages);
    builder.Save(file);
}

void WriteRawTiffAround(const std::filesystem::path& file, const std::vector<RawPage>& before,
                        const std::filesystem::path& middle, const std::vector<RawPage>& after) {
    std::ifstream in(middle, std::ios::binary);
    RawTiffBuilder builder({std::istreambuf_iterator<char>(in), {}});
    // The middle file's bytes stay where they are: only the links change.
    const std::uint32_t middleDir = builder.Get32(4);
    const std::size_t middleLink = middleDir + 2 + 12 * std::size_t(builder.Get16(middleDir));
    if (builder.Get32(middleLink) != 0) Fail(file, middle.string() + " has more than one directory");
    builder.Put32(builder.AppendPages(4, before), middleDir);
    builder.AppendPages(middleLink, after);
    builder.Save(file);
}

std::vector<std::filesystem::path> SharedTiffFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FOLVANE_FIXTURES_DIR) / "tiff")) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".tif" || ext == ".tiff")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::filesystem::path SharedTiff(const std::string& name) {
    return std::filesystem::path(FOLVANE_FIXTURES_DIR) / "tiff" / name;
}

}  // namespace tiff_fixtures
