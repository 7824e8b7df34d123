#include "platform/FramePlacement.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include "platform/FrameExtents.h"

namespace platform {

namespace {

QRect InsideOf(const QRect& area, const QMargins& frame) { return area.marginsRemoved(frame); }

// Waits for the window's first exposure with a known frame, then fits the frame to
// the area once (nothing to do when the frame was told before) and goes away: no
// further placement, so no resize loop with the window manager.
class FrameFitter : public QObject {
public:
    FrameFitter(QWidget* window, const QRect& area, std::function<void()> resized)
        : QObject(window), window_(window), area_(area), resized_(std::move(resized)) {
        window->installEventFilter(this);
        if (window->windowHandle()) WatchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle() && !handle_) {
            WatchHandle();
        } else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed() && !placed_) {
            if (const QMargins frame = handle_->frameMargins(); !frame.isNull()) Place(InsideOf(area_, frame));
        } else if (watched == window_ && event->type() == QEvent::Resize && size_.isValid()) {
            // The window's answer to the placement. `resized` runs once the window
            // has handled it, its controls laid out for the new size.
            if (static_cast<QResizeEvent*>(event)->size() == size_ && resized_)
                QMetaObject::invokeMethod(window_, resized_, Qt::QueuedConnection);
            Finish();
        }
        return false;
    }

private:
    void WatchHandle() {
        handle_ = window_->windowHandle();
        handle_->installEventFilter(this);
    }
    void Place(const QRect& inside) {
        placed_ = true;
        if (window_->size() == inside.size()) {
            if (window_->geometry() != inside) window_->setGeometry(inside);
            Finish();
            return;
        }
        size_ = inside.size();
        window_->setGeometry(inside);
    }
    void Finish() {
        window_->removeEventFilter(this);
        if (handle_) handle_->removeEventFilter(this);
        deleteLater();
    }
    QWidget* window_;
    QRect area_;
    std::function<void()> resized_;
    QPointer<QWindow> handle_;
    bool placed_ = false;
    QSize size_;  // the size the placement gives the window
};

}  // namespace

void PlaceFrameOver(QWidget* window, const QRect& area, std::function<void()> resized) {
    window->setWindowState(Qt::WindowNoState);
    const QWindow* handle = window->windowHandle();
    QMargins frame = handle && handle->isExposed() ? handle->frameMargins() : QMargins();
    if (!frame.isNull()) {
        window->setGeometry(InsideOf(area, frame));
        return;
    }
    if (!window->isVisible()) frame = RequestFrameExtents(window).value_or(QMargins());
    if (!frame.isNull()) {
        window->setGeometry(InsideOf(area, frame));
    } else {
        // Not decorated yet: a move before the window exists places its frame's
        // corner; the size waits for the frame.
        window->move(area.topLeft());
        window->resize(area.size());
    }
    // The frame it is shown with has the last word.
    new FrameFitter(window, area, std::move(resized));
}

}  // namespace platform
