#pragma once
// TScrollBox: its children sit at positions relative to the visible area, and it
// scrolls by moving them; its ranges follow the extent of its visible children,
// and the scroll bars appear and disappear at once, inside the call that changed
// a child, so that the client size read right after is already the new one.
#include <QAbstractScrollArea>

namespace platform {

class TScrollBox;

class TControlScrollBar {
public:
    int Position() const;
    // Clamped to 0..Range; the children move by the amount it really changed.
    void SetPosition(int position);
    // The largest position: the content's extent less the visible size, or 0.
    int Range() const;
    bool IsVisible() const;

private:
    friend class TScrollBox;
    TControlScrollBar(TScrollBox& box, Qt::Orientation orientation) : box_(box), orientation_(orientation) {}
    class QScrollBar* Bar() const;
    TScrollBox& box_;
    Qt::Orientation orientation_;
};

class TScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);

    // The parent for the children that scroll.
    QWidget* Content() const { return viewport(); }
    // The inner size without the scroll bars shown at this moment.
    int ClientWidth();
    int ClientHeight();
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
    void LayOutHiddenWindow();
    TControlScrollBar vert_;
    TControlScrollBar horz_;
    bool updating_ = false;
};

}  // namespace platform
