#include "platform/Image.h"

#include <QPainter>

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(105, 105);
}

void TImage::SetPicture(std::unique_ptr<TBitmap> bitmap) {
    picture_ = std::move(bitmap);
    ApplyAutoSize();
    update();
}

void TImage::LoadPictureFromFile(const std::filesystem::path& fileName) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    SetPicture(std::move(bitmap));
}

void TImage::ClearPicture() { SetPicture(nullptr); }

void TImage::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    ApplyAutoSize();
}

void TImage::ApplyAutoSize() {
    if (autoSize_ && picture_ && picture_->Width() > 0 && picture_->Height() > 0)
        resize(picture_->Width(), picture_->Height());
}

void TImage::SetLeft(int left) { move(left, y()); }
void TImage::SetTop(int top) { move(x(), top); }
void TImage::SetWidth(int width) { resize(width, height()); }
void TImage::SetHeight(int height) { resize(width(), height); }

void TImage::paintEvent(QPaintEvent*) {
    if (!picture_ || picture_->Width() == 0 || picture_->Height() == 0) return;
    QPainter painter(this);
    // The memory holds the bottom row first: draw it flipped.
    const QImage memory = picture_->MemoryImage();
    const QRect target = stretch_ ? rect() : QRect(0, 0, picture_->Width(), picture_->Height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < picture_->Width());
    painter.translate(0, target.height());
    painter.scale(1, -1);
    painter.drawImage(QRect(0, 0, target.width(), target.height()), memory);
}

}  // namespace platform
