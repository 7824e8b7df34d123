#pragma once
// Colour pages (three 8-bit samples a pixel, red, green and blue, or JPEG-coded
// YCbCr read as red, green and blue) written into their page bitmap files
// straight from their rows (PageRows.h).
#include <filesystem>

#include "workflow/PageDecoding.h"

class PageRowWriter;

// Writes the current page of `tiff` as the page bitmap file `file` of `size`,
// byte for byte the file libtiff's RGBA route gives, when the page is a plain
// colour page: stored in strips, samples of a pixel together, top row first,
// exactly of `size`, and every strip decodes. Otherwise it writes nothing and
// returns false, and the page takes the RGBA route. Raises the platform's errors
// of saving a bitmap when the file cannot be created or written.
bool WriteColourPage(PageRowWriter& writer, TIFF* tiff, PageSize size, const platform::FilePlace& file);
