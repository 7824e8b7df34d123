#pragma once
// The JPEG form of a page: libjpeg at quality 90, baseline, 4:2:0, float DCT, JFIF 1.01.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/FilePlace.h"

// The whole JPEG file of the bitmap's red, green and blue (any fourth byte is
// dropped). A libjpeg error raises "JPEG error #n"; warnings are ignored.
std::vector<std::uint8_t> EncodeJpeg(const platform::TBitmap& bitmap);

// Makes the file at its place (as TFileStream does), then encodes into memory and
// writes it at once.
void WriteJpegFile(const platform::TBitmap& bitmap, const platform::FilePlace& fileName);
