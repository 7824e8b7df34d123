#include "platform/FramePlacement.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

QRect InsideOf(const QRect& area, const QMargins& frame) { return area.marginsRemoved(frame); }

// Waits for the window's first exposure with a known frame, then fits the frame to
// the area once and goes away: no further placement, so no resize loop with the
// window manager.
class FrameFitter : public QObject {
public:
    FrameFitter(QWidget* window, const QRect& area) : QObject(window), window_(window), area_(area) {
        window->installEventFilter(this);
        if (window->windowHandle()) WatchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle() && !handle_) {
            WatchHandle();
        } else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed() && !done_) {
            const QMargins frame = handle_->frameMargins();
            if (!frame.isNull()) {
                done_ = true;
                if (window_->geometry() != InsideOf(area_, frame)) window_->setGeometry(InsideOf(area_, frame));
                deleteLater();
            }
        }
        return false;
    }

private:
    void WatchHandle() {
        handle_ = window_->windowHandle();
        handle_->installEventFilter(this);
    }
    QWidget* window_;
    QRect area_;
    QPointer<QWindow> handle_;
    bool done_ = false;
};

}  // namespace

void PlaceFrameOver(QWidget* window, const QRect& area) {
    window->setWindowState(Qt::WindowNoState);
    const QWindow* handle = window->windowHandle();
    const QMargins frame = handle && handle->isExposed() ? handle->frameMargins() : QMargins();
    if (!frame.isNull()) {
        window->setGeometry(InsideOf(area, frame));
        return;
    }
    // Not decorated yet: a move before the window exists places its frame's corner;
    // the size waits for the frame.
    window->move(area.topLeft());
    window->resize(area.size());
    new FrameFitter(window, area);
}

}  // namespace platform
