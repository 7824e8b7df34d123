#pragma once
// Octree colour quantization: a palette of at most a given number of colours
// that stands for the colours of a bitmap.
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

struct RgbColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// The leaves of a six-level octree over the bitmap's red, green and blue (so
// colours that differ only below the sixth bit share a leaf), the deepest nodes
// merged into their parents until at most maxColors leaves remain; the ones
// with the fewest pixels go first. Each colour is the truncated mean of its
// leaf's pixels; the colours come in tree order, so black before white.
std::vector<RgbColor> OctreePalette(const platform::TBitmap& bitmap, int maxColors);
