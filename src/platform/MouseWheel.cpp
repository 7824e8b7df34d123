#include "platform/MouseWheel.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/Application.h"

namespace platform {

WindowWheelFilter::WindowWheelFilter(QWidget* window, Handler onWheelDown, Handler onWheelUp)
    : QObject(window), window_(window), onWheelDown_(std::move(onWheelDown)), onWheelUp_(std::move(onWheelUp)) {
    // The application sees every event first; the wheel reaches the window's own
    // QWindow exactly once per system event, before it is handed to a control.
    qApp->installEventFilter(this);
}

bool WindowWheelFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || watched != window_->windowHandle()) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    accumulated_ += wheel->angleDelta().y();
    bool allHandled = true;
    bool anyNotch = false;
    while (accumulated_ >= 120 || accumulated_ <= -120) {
        const bool towardUser = accumulated_ < 0;
        accumulated_ += towardUser ? 120 : -120;
        anyNotch = true;
        bool handled = false;
        const QPoint pos = wheel->globalPosition().toPoint();
        Application::Dispatch([&] { (towardUser ? onWheelDown_ : onWheelUp_)(wheel->modifiers(), pos, handled); });
        allHandled = allHandled && handled;
    }
    return anyNotch && allHandled;
}

}  // namespace platform
