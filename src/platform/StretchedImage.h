#pragma once
// Draws part of a bitmap's pixel memory stretched to another size, for the page
// image. Where the picture is drawn smaller than its natural size, each pixel is
// the average of the pixels it covers, so thin strokes of text stay visible
// instead of falling between the sampled pixels; where it is drawn larger, each
// pixel repeats the nearest one.
#include <QImage>
#include <QRect>
#include <QSize>

namespace platform {

// memory: the bitmap's pixels in memory order, bottom row first (TBitmap::
// MemoryImage), 24-bit (B, G, R) or 32-bit (B, G, R, unused). target: the size
// the whole picture is stretched to. region: the part of that stretched picture
// wanted, in its coordinates, clipped to the target. The part is written
// upright, as opaque 32-bit pixels, into `into` (32 bits a pixel) with its
// top-left corner at `at`; `into` must hold it.
void DrawStretched(const QImage& memory, QSize target, QRect region, QImage& into, QPoint at);

}  // namespace platform
