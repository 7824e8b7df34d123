#pragma once
// Draws part of a bitmap's pixel memory stretched to another size, for the page
// image. Where the picture is drawn smaller than its natural size, each pixel is
// the average of the pixels it covers, so thin strokes of text stay visible
// instead of falling between the sampled pixels; where it is drawn larger, each
// pixel repeats the nearest one.
#include <functional>

#include <QImage>
#include <QRect>
#include <QSize>

namespace platform {

// memory: the bitmap's pixels in memory order, bottom row first (TBitmap::
// MemoryImage), 24-bit (B, G, R) or 32-bit (B, G, R, unused). target: the size
// the whole picture is stretched to. region: the part of that stretched picture
// wanted, in its coordinates, clipped to the target. Hands the part to draw a
// band of rows at a time, upright, as 32-bit pixels valid during the call; a
// small band is drawn while it is still in the cache, and its memory serves the
// next band.
using DrawBand = std::function<void(const QRect& band, const QImage& pixels)>;
void DrawStretched(const QImage& memory, QSize target, QRect region, const DrawBand& draw);

}  // namespace platform
