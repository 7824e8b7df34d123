#pragma once
// Bilevel pages (one sample of one bit, as fax pages are) written into their page
// bitmap files straight from their rows (PageRows.h): each row goes through a
// table into 32-bit pixels.
#include <filesystem>

#include "workflow/PageDecoding.h"

class PageRowWriter;

// Writes the current page of `tiff` as the page bitmap file `file` of `size`,
// byte for byte the file libtiff's RGBA route gives, when the page is a plain
// bilevel page: stored in strips, top row first, black and white, exactly of
// `size`, and every strip decodes. Otherwise it writes nothing and returns
// false, and the page takes the RGBA route. Raises the platform's errors of
// saving a bitmap when the file cannot be created or written.
bool WriteBilevelPage(PageRowWriter& writer, TIFF* tiff, PageSize size, const platform::FilePlace& file);
