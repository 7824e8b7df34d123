#pragma once
// The GIF form of a page: GIF87a, no global table, one image with a 256-entry
// local table from octree quantization, Floyd–Steinberg dithering, LZW data.
#include <filesystem>

#include "platform/Bitmap.h"
#include "platform/FilePlace.h"

// GIF keeps width and height in 16 bits.
constexpr int kLargestGifSide = 65535;
inline constexpr char kPageTooLargeForGif[] =
    "The page is too large for a GIF file: a GIF image is at most 65535 pixels wide and high.";

// Makes the file at its place (as TFileStream does) and writes the bitmap into
// it. A bitmap wider or higher than kLargestGifSide raises an error before any
// file is touched; a write the disk refuses raises "Stream write error".
void WriteGifFile(const platform::TBitmap& bitmap, const platform::FilePlace& fileName);
