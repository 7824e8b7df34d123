#include "platform/Image.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/StretchedImage.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TImage::SetPicture(std::unique_ptr<TBitmap> bitmap) {
    picture_ = std::move(bitmap);
    PictureChanged();
}

void TImage::LoadPictureFromFile(const std::filesystem::path& fileName) {
    if (!picture_) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromFile(fileName);
        SetPicture(std::move(bitmap));
        return;
    }
    // Into the bitmap already there: a page of the same size reuses its memory.
    picture_->LoadFromFile(fileName);
    PictureChanged();
}

void TImage::ClearPicture() { SetPicture(nullptr); }

void TImage::SetStretch(bool on) {
    stretch_ = on;
    PictureChanged();
}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    PictureChanged();
}

void TImage::PictureChanged() {
    if (autoSize_) resize(PictureWidth(), PictureHeight());
    // A picture that fills the whole control lets Qt scroll it by copying
    // what is already drawn and paint only the newly exposed strip.
    setAttribute(Qt::WA_OpaquePaintEvent, CoversBounds());
    update();
}

bool TImage::CoversBounds() const { return stretch_ && PictureWidth() > 0 && PictureHeight() > 0; }

void TImage::SetLeft(int left) { move(left, y()); }
void TImage::SetTop(int top) { move(x(), top); }
void TImage::SetWidth(int width) {
    resize(width, height());
    if (autoSize_) PictureChanged();
}
void TImage::SetHeight(int height) {
    resize(width(), height);
    if (autoSize_) PictureChanged();
}

void TImage::paintEvent(QPaintEvent* event) {
    if (PictureWidth() == 0 || PictureHeight() == 0) return;
    // Reads the bitmap's memory in place, bottom row first, and stretches only
    // the part that is to be painted.
    const QSize target = stretch_ ? size() : QSize(PictureWidth(), PictureHeight());
    QPainter painter(this);
    DrawStretched(picture_->MemoryImage(), target, event->rect(),
                  [&](const QRect& band, const QImage& pixels) { painter.drawImage(band.topLeft(), pixels); });
}

}  // namespace platform
