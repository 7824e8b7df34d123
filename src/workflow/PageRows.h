#pragma once
// Pages written into their page bitmap files straight from their decoded rows,
// with no page-sized 32-bit raster filled and read back (most of the time
// libtiff's RGBA route spends on a plain page): the page's strips are decoded as
// that route reads them, then each row is made into 32-bit pixels a band of rows
// at a time, and each band is written as soon as it is made.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include "platform/SystemMemory.h"
#include "workflow/PageDecoding.h"

class PageRowWriter {
public:
    PageRowWriter();
    ~PageRowWriter();
    PageRowWriter(const PageRowWriter&) = delete;
    PageRowWriter& operator=(const PageRowWriter&) = delete;

    // Decodes the current page's strips as the RGBA route reads them, `rowBytes`
    // bytes a row; gives its rows, top row first, or null when a strip does not
    // decode or memory runs out (the RGBA route then says whether it does).
    const std::uint8_t* DecodeRows(TIFF* tiff, PageSize size, std::size_t rowBytes);

    // Makes the 32-bit pixels of page row `y` (top row 0) at `target`.
    using RowMaker = std::function<void(std::uint32_t y, std::uint8_t* target)>;
    // Writes the page bitmap file `file` of `size`: its header, then its rows
    // from the last to the first, as the file keeps them. Call after DecodeRows
    // gave rows. Raises the platform's errors of saving a bitmap when the file
    // cannot be created or written.
    void WriteFile(const std::filesystem::path& file, PageSize size, const RowMaker& makeRow);

private:
    struct Band;
    // Kept from page to page: buffers that are faulted in once per document, and
    // given back to the system with the document, before its pages are shown.
    platform::SystemMemoryBlock strip_;
    platform::SystemMemoryBlock rows_;
    std::unique_ptr<Band> band_;
};
