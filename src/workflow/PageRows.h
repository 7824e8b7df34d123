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

// Rows decoded straight into 32-bit pixels, strip after strip, top row first.
class StripRowSource {
public:
    virtual ~StripRowSource() = default;
    // Starts strip `strip`, the page's next `rows` rows. False when it cannot be
    // decoded this way.
    virtual bool StartStrip(std::uint32_t strip, std::uint32_t rows) = 0;
    // Decodes the strip's next `count` rows, each into its own target.
    virtual bool ReadRows(std::uint8_t* const* targets, std::uint32_t count) = 0;
    // Ends the strip once all its rows are read.
    virtual bool EndStrip() = 0;
};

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
    bool Write(TIFF* tiff, PageSize size, std::size_t rowBytes, const platform::FilePlace& file,
               const RowMaker& makeRow);

    // As Write, but each strip of `rowsPerStrip` rows is decoded by `source`
    // straight into its place in the band: no strip buffer, no row made twice.
    bool WriteDecoded(PageSize size, std::uint32_t rowsPerStrip, const platform::FilePlace& file,
                      StripRowSource& source);

private:
    struct Band;
    template <typename WriteRows>
    bool WritePageFile(const platform::FilePlace& file, PageSize size, WriteRows writeRows);
    bool WriteStrips(TIFF* tiff, PageSize size, std::size_t rowBytes, std::uint32_t rowsPerStrip,
                     std::uint16_t subsamplingVer, platform::TFileStream& stream, const RowMaker& makeRow);

    // Kept from page to page: faulted in once per document, and given back to
    // the system with the document, before its pages are shown.
    platform::SystemMemoryBlock strip_;
    std::unique_ptr<Band> band_;
};
