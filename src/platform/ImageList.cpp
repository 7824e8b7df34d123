/*
 * Keeps pixmaps that all have the list's width and height. AddMasked builds each one from a
 * bitmap's rows, and changing either side empties the list so that no image of the old size is
 * left.
 */
#include "platform/ImageList.h"

#include <algorithm>
#include <cstdint>

#include <QImage>

namespace platform {

void TImageList::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    Clear();
}

void TImageList::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Clear();
}

int TImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    QImage picture(width_, height_, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The area the bitmap does not reach stays transparent, and a larger bitmap is cut at its
    // top-left part.
    const int w = std::min(width_, image.Width()), h = std::min(height_, image.Height());
    const int bytesPerPixel = image.BitsPerPixel() / 8;
    // maskColor holds red in its low byte and blue in bits 16 to 23, while each bitmap pixel holds
    // blue, green, red in that order. For example, 0x0000FF matches the pixel bytes 0, 0, 255.
    const std::uint8_t maskBlue = std::uint8_t(maskColor >> 16), maskGreen = std::uint8_t(maskColor >> 8),
                       maskRed = std::uint8_t(maskColor);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = image.ScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x, in += bytesPerPixel) {
            if (in[0] == maskBlue && in[1] == maskGreen && in[2] == maskRed) continue;
            out[x] = qRgb(in[2], in[1], in[0]);
        }
    }
    images_.push_back(QPixmap::fromImage(picture));
    return int(images_.size()) - 1;
}

void TImageList::Clear() { images_.clear(); }

}  // namespace platform
