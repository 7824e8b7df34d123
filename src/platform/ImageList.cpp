#include "platform/ImageList.h"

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
    const int w = std::min(width_, image.Width()), h = std::min(height_, image.Height());
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const TColor c = image.Pixel(x, y);
            if (c == maskColor) continue;
            out[x] = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        }
    }
    images_.push_back(QPixmap::fromImage(picture));
    return int(images_.size()) - 1;
}

void TImageList::Clear() { images_.clear(); }

}  // namespace platform
