#pragma once
// TImageList: images of one size, each with a mask built from a mask colour.
#include <vector>

#include <QPixmap>

#include "platform/Bitmap.h"

namespace platform {

class TImageList {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Changing either side removes every image.
    void SetWidth(int width);
    void SetHeight(int height);

    // Adds a copy of the bitmap; pixels exactly equal to maskColor are transparent.
    // Returns the new image's index.
    int AddMasked(const TBitmap& image, TColor maskColor);
    int Count() const { return int(images_.size()); }
    void Clear();
    const QPixmap& Pixmap(int index) const { return images_.at(std::size_t(index)); }

private:
    int width_ = 16;
    int height_ = 16;
    std::vector<QPixmap> images_;
};

}  // namespace platform
