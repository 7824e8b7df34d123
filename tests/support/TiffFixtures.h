#pragma once
// Small multi-page TIFF files written with libtiff, for the tests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tiff_fixtures {

struct Rgba {
    std::uint8_t R = 255, G = 255, B = 255, A = 255;
    bool operator==(const Rgba&) const = default;
};

constexpr Rgba White{255, 255, 255, 255};
constexpr Rgba Black{0, 0, 0, 255};

enum class Compression { None, Lzw, PackBits, Deflate, Jpeg, Group4, Lzma, Zstd, Webp, Jbig };

enum class PageKind {
    Rgb,      // 8-bit red, green, blue
    Rgba,     // the same with an unassociated alpha sample
    Bilevel,  // 1 bit, 0 is white; a pixel is black when its green is below 128
};

struct Page {
    std::uint32_t Width = 1;
    std::uint32_t Height = 1;
    PageKind Kind = PageKind::Rgb;
    Compression Codec = Compression::None;
    // The colour of each pixel, (0, 0) being the top-left one.
    std::function<Rgba(std::uint32_t x, std::uint32_t y)> Pixel = [](std::uint32_t, std::uint32_t) { return White; };
};

// A page of one colour.
Page SolidPage(std::uint32_t width, std::uint32_t height, Rgba colour,
               Compression compression = Compression::None);
// A page whose left half is `left` and right half (from x = width / 2) `right`.
Page SplitPage(std::uint32_t width, std::uint32_t height, Rgba left, Rgba right,
               Compression compression = Compression::None);

// Writes the pages as one TIFF file, one directory per page, in order. Raises
// std::runtime_error when libtiff cannot write it.
void WriteTiff(const std::filesystem::path& file, const std::vector<Page>& pages);

// A page written byte by byte, for files libtiff would not write (a page of
// width 0, a page far too large for its data, a codec libtiff cannot encode).
struct RawField {
    std::uint16_t Tag;
    std::uint16_t Type;  // 3 (SHORT) or 4 (LONG)
    std::vector<std::uint32_t> Values;
};
struct RawPage {
    std::vector<RawField> Fields;     // without StripOffsets and StripByteCounts
    std::vector<std::uint8_t> Strip;  // the page's one strip, as stored
};
// An uncompressed 8-bit RGB page of one colour; `stripBytes` cuts or pads its
// strip (by default exactly the pixels).
RawPage RawRgbPage(std::uint32_t width, std::uint32_t height, Rgba colour, std::size_t stripBytes = SIZE_MAX);
// Writes a little-endian TIFF, one directory per page in order, each with
// StripOffsets and StripByteCounts for its strip.
void WriteRawTiff(const std::filesystem::path& file, const std::vector<RawPage>& pages);

// The one-directory TIFF file `middle` with pages chained before and after its
// page, its bytes unmoved (for pages that cannot be rebuilt, such as old-style JPEG).
void WriteRawTiffAround(const std::filesystem::path& file, const std::vector<RawPage>& before,
                        const std::filesystem::path& middle, const std::vector<RawPage>& after);

// The TIFF compression code of each choice.
std::uint16_t CompressionCode(Compression compression);

// The real-world files of the shared fixture folder, and one of them by name.
std::vector<std::filesystem::path> SharedTiffFiles();
std::filesystem::path SharedTiff(const std::string& name);

}  // namespace tiff_fixtures
