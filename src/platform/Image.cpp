#include "platform/Image.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include "platform/StretchedImage.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TImage::SetPicture(std::unique_ptr<TBitmap> bitmap) {
    picture_ = std::move(bitmap);
    pictureFile_.clear();
    PictureChanged();
}

void TImage::LoadPictureFromFile(const std::filesystem::path& fileName) {
    if (!picture_) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromFile(fileName);
        SetPicture(std::move(bitmap));
        pictureFile_ = fileName;
        return;
    }
    // Into the bitmap already there: a picture of the same size reuses its
    // memory, and a read that fails part-way is undone from the file the
    // picture came from.
    try {
        picture_->LoadFromFile(fileName, pictureFile_);
    } catch (...) {
        if (picture_->Width() == 0) pictureFile_.clear();
        PictureChanged();
        throw;
    }
    pictureFile_ = fileName;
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
    // What was drawn is stale; its memory serves the next drawing of its size.
    drawnRect_ = QRect();
    if (!picture_) drawn_ = QImage();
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
    const QSize target = stretch_ ? size() : QSize(PictureWidth(), PictureHeight());
    const QRect want = event->rect() & QRect(QPoint(0, 0), target);
    if (want.isEmpty()) return;
    const QImage& drawn = Drawn(target, want);
    QPainter(this).drawImage(want.topLeft(), drawn, want.translated(-drawnRect_.topLeft()));
}

const QImage& TImage::Drawn(QSize target, const QRect& want) {
    if (target != drawnSize_) {
        drawnRect_ = QRect();
        drawnSize_ = target;
    }
    if (drawnRect_.contains(want)) return drawn_;
    // Stretches only what is seen (the visible part, and the part asked for),
    // reading the bitmap's memory in place, bottom row first; what was drawn
    // before at this size is copied, not stretched again.
    const QRect keep = (visibleRegion().boundingRect() | want) & QRect(QPoint(0, 0), target);
    const QRect kept = keep & drawnRect_;
    QImage next;
    if (kept.isEmpty() && drawn_.size() == keep.size()) {
        next = std::move(drawn_);  // nothing to keep: drawn over in place
    } else {
        if (kept.isEmpty()) drawn_ = QImage();  // freed before the new one is made
        next = QImage(keep.size(), QImage::Format_RGB32);
        if (!kept.isEmpty())
            QPainter(&next).drawImage(kept.topLeft() - keep.topLeft(), drawn_, kept.translated(-drawnRect_.topLeft()));
    }
    for (const QRect& missing : QRegion(keep) - QRegion(kept))
        DrawStretched(picture_->MemoryImage(), target, missing, next, missing.topLeft() - keep.topLeft());
    drawn_ = std::move(next);
    drawnRect_ = keep;
    return drawn_;
}

}  // namespace platform
