#pragma once
// Pages written into their page bitmap files straight from their decoded rows,
// with no page-sized 32-bit raster filled and read back (most of the time
// libtiff's RGBA route spends on a plain page): each strip is decoded as that
// route reads it, its rows are made into 32-bit pixels a band at a time while
// they are still in the cache, and each band is written as soon as it is made,
// at its place in the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/SystemMemory.h"
#include "workflow/PageDecoding.h"

namespace platform {
class TFileStream;
}

// The tags that decide whether a page can be written straight from its rows,
// as libtiff's RGBA route reads them (its defaults where a tag is missing).
struct StripPageTags {
    bool Tiled = false;
    bool HasPhotometric = false;
    std::uint16_t Bits = 0, Samples = 0, Photometric = 0, Orientation = 0, Compression = 0, Planar = 0;
    std::uint16_t ExtraSamples = 0;
    std::uint32_t Width = 0, Height = 0;
};
StripPageTags ReadStripPageTags(TIFF* tiff);
// libtiff's own word that its RGBA route can draw the current page.
bool RgbaRouteTakes(TIFF* tiff);

class PageRowWriter {
public:
    PageRowWriter();
    ~PageRowWriter();
    PageRowWriter(const PageRowWriter&) = delete;
    PageRowWriter& operator=(const PageRowWriter&) = delete;

    // Makes the 32-bit pixels of the page row `source` at `target`.
    using RowMaker = std::function<void(const std::uint8_t* source, std::uint8_t* target)>;

    // Writes the current page of `tiff`, rows of `rowBytes` bytes, as the page
    // bitmap file `file` of `size`, each row made by `makeRow`. False, with no
    // file left, when a strip does not decode or memory runs out (the RGBA route
    // then says whether it does). Raises the platform's errors of saving a
    // bitmap when the file cannot be created or written.
    bool Write(TIFF* tiff, PageSize size, std::size_t rowBytes, const std::filesystem::path& file,
               const RowMaker& makeRow);

private:
    struct Band;
    bool WriteStrips(TIFF* tiff, PageSize size, std::size_t rowBytes, std::uint32_t rowsPerStrip,
                     std::uint16_t subsamplingVer, platform::TFileStream& stream, const RowMaker& makeRow);

    // Kept from page to page: faulted in once per document, and given back to
    // the system with the document, before its pages are shown.
    platform::SystemMemoryBlock strip_;
    std::unique_ptr<Band> band_;
};
