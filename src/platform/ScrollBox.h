#pragma once
// TScrollBox: its children sit at positions relative to the visible area, and it
// scrolls by moving them; its ranges follow the children's extent.
#include <QAbstractScrollArea>

namespace platform {

class TScrollBox;

class TControlScrollBar {
public:
    int Position() const;
    // Clamped to 0..Range; the children move by the amount it really changed.
    void SetPosition(int position);
    int Range() const;

private:
    friend class TScrollBox;
    TControlScrollBar(TScrollBox& box, Qt::Orientation orientation) : box_(box), orientation_(orientation) {}
    TScrollBox& box_;
    Qt::Orientation orientation_;
};

class TScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);

    // The parent for the children that scroll.
    QWidget* Content() const { return viewport(); }
    int ClientWidth() const { return viewport()->width(); }
    int ClientHeight() const { return viewport()->height(); }
    TControlScrollBar& VertScrollBar() { return vert_; }
    TControlScrollBar& HorzScrollBar() { return horz_; }

    // Brings the ranges and the visible scroll bars in line with the children.
    void UpdateRanges();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TControlScrollBar;
    TControlScrollBar vert_;
    TControlScrollBar horz_;
    bool updating_ = false;
};

}  // namespace platform
