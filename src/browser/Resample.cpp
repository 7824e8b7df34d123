#include "browser/Resample.h"

void ResampleBitmap(platform::TBitmap&, platform::TBitmap&) {}
