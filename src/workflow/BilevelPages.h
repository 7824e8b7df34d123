#pragma once
// Bilevel pages (one sample of one bit, as fax pages are) written into their page
// bitmap files straight from their rows: each row goes through a table into
// 32-bit pixels, a band of rows at a time, and each band is written as soon as
// it is made. No page-sized raster is filled and read back, which is most of the
// time libtiff's RGBA route spends on such a page.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "workflow/PageDecoding.h"

class BilevelPageWriter {
public:
    BilevelPageWriter();
    ~BilevelPageWriter();
    BilevelPageWriter(const BilevelPageWriter&) = delete;
    BilevelPageWriter& operator=(const BilevelPageWriter&) = delete;

    // Writes the current page of `tiff` as the page bitmap file `file` of `size`,
    // byte for byte the file libtiff's RGBA route gives, when the page is a plain
    // bilevel page: stored in strips, top row first, black and white, exactly of
    // `size`, and every strip decodes. Otherwise it writes nothing and returns
    // false, and the page takes the RGBA route. Raises the platform's errors of
    // saving a bitmap when the file cannot be created or written.
    bool Write(TIFF* tiff, PageSize size, const std::filesystem::path& file);

private:
    struct Band;
    // Decodes the page's strips as the RGBA route reads them; gives its rows, top
    // row first, or null when a strip does not decode.
    const std::uint8_t* DecodeRows(TIFF* tiff, PageSize size, std::size_t rowBytes);
    void WriteFile(const std::filesystem::path& file, PageSize size, const std::uint8_t* rows, std::size_t rowBytes,
                   bool minIsWhite);

    // Kept from page to page: buffers that are faulted in once per document.
    std::vector<std::uint8_t> strip_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint32_t> zeroRow_, oneRow_;  // a row of 0 bits and one of 1 bits, expanded
    std::unique_ptr<Band> band_;
};
