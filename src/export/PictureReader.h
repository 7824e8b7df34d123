#pragma once
// Decoding of JPEG, PNG and GIF files into a bitmap, by Qt's image readers.
#include <filesystem>

#include "platform/Bitmap.h"

// format: "jpeg", "png" or "gif"; the file is read as that format only. The
// bitmap becomes 32 bits a pixel. Raises the open error for a file that cannot be
// opened and "Bitmap image is not valid" for one that does not decode.
void LoadPicture(const std::filesystem::path& fileName, const char* format, platform::TBitmap& bitmap);
