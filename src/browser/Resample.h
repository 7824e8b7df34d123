#pragma once
#include "platform/Bitmap.h"

// Reduces source to destination's size by block averaging, then sharpens the
// destination's interior. Both end at 24 bits a pixel.
void ResampleBitmap(platform::TBitmap& source, platform::TBitmap& destination);
