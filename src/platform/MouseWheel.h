#pragma once
// One window-wide filter turns wheel rotation over any control of a window into
// one call per notch of 120 units. A notch marked handled is consumed; otherwise
// the control under the pointer gets the event.
#include <functional>

#include <QObject>
#include <QPoint>

class QWidget;

namespace platform {

class WindowWheelFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(Qt::KeyboardModifiers shift, QPoint mousePos, bool& handled)>;
    WindowWheelFilter(QWidget* window, Handler onWheelDown, Handler onWheelUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Handler onWheelDown_;
    Handler onWheelUp_;
    int accumulated_ = 0;
};

}  // namespace platform
