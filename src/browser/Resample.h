#pragma once
#include <vector>

#include "platform/Bitmap.h"
#include "platform/BitmapFile.h"

// Reduces source to destination's size by block averaging, then sharpens the
// destination's interior. The destination must already have its final size and
// be no larger than the source in either direction; otherwise EZeroDivide is
// raised before any destination pixel is written. Both bitmaps end at 24 bits a
// pixel, the source's pixels otherwise unchanged.
void ResampleBitmap(platform::TBitmap& source, platform::TBitmap& destination);

// The same reduction of a page bitmap file's pixels, read a piece at a time
// into buffer as they are averaged, so that the page is never held whole. The
// page has a width and height of at least 1. The destination ends at 24 bits a
// pixel; a read that fails raises "Bitmap image is not valid".
void ResamplePageFile(const platform::BitmapFileReader& page, platform::TBitmap& destination,
                      platform::BitmapReadBuffer& buffer);

// Source size / destination size as the single-precision value the averaging
// uses: 1 / (destination / source) in extended precision, rounded to float.
// Raises EZeroDivide when either size is 0.
float ResampleFactor(int sourceSize, int destinationSize);

// The number of source columns (or rows) averaged into each of the count
// destination columns (or rows): boundary(k + 1) - boundary(k), where
// boundary(k) is the exact product k * factor truncated toward zero.
std::vector<std::int32_t> ResampleBlockSizes(float factor, int count);
