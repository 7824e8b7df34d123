#pragma once
// The PNG form of a page: 8-bit RGB, every row filtered with Sub, zlib level 7,
// IDAT chunks of 65,535 data bytes but the last, and no other chunks.
#include <filesystem>

#include "platform/Bitmap.h"
#include "platform/FilePlace.h"

// Makes the file at its place (as TFileStream does) and writes the bitmap's red,
// green and blue into it; any fourth byte is dropped, so the image is opaque.
void WritePngFile(const platform::TBitmap& bitmap, const platform::FilePlace& fileName);
