#pragma once
// TImage: a control that draws its picture, a bitmap, stretched into its bounds.
#include <filesystem>
#include <memory>

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/Bitmap.h"

namespace platform {

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    // The picture's bitmap, or null when the picture holds no graphic.
    TBitmap* Picture() const { return picture_.get(); }
    void SetPicture(std::unique_ptr<TBitmap> bitmap);
    // Loads a BMP file; on failure the error is raised and the previous picture
    // stays. A picture of the same size is read into the bitmap already there.
    void LoadPictureFromFile(const std::filesystem::path& fileName);
    void ClearPicture();
    // The picture's size; 0 x 0 when it holds no graphic.
    int PictureWidth() const { return picture_ ? picture_->Width() : 0; }
    int PictureHeight() const { return picture_ ? picture_->Height() : 0; }

    // While on, the picture is drawn scaled to fill the bounds exactly; while off,
    // at its natural size from the top-left corner.
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool AutoSize() const { return autoSize_; }
    // While on, the control takes the picture's width and height.
    void SetAutoSize(bool on);

    // Bounds relative to the parent's client area.
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool visible) { setVisible(visible); }
    bool Enabled() const { return isEnabled(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PictureChanged();
    bool CoversBounds() const;
    // Makes the kept drawing cover want and as much of the visible bounds as
    // fits the drawn size; returns what it covers.
    const QImage& Drawn(QSize target, const QRect& want);
    std::unique_ptr<TBitmap> picture_;
    // The file the picture was loaded from: a load over it that fails part-way
    // reads the picture back from there. Empty for a picture given as a bitmap.
    std::filesystem::path pictureFile_;
    // The picture as drawn last, stretched to drawnSize_, over drawnRect_ of
    // the bounds: a repaint at that size copies it instead of stretching the
    // picture again. Its pixels change only through this control's own calls.
    QImage drawn_;
    QRect drawnRect_;
    QSize drawnSize_;
    bool stretch_ = false;
    bool autoSize_ = false;
};

}  // namespace platform
