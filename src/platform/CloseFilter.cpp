/*
 * Installs itself on the window it is parented to and swallows each close event while holdClose
 * answers true.
 */
#include "platform/CloseFilter.h"

#include <QEvent>
#include <QWidget>

namespace platform {

CloseFilter::CloseFilter(QWidget* window, std::function<bool()> holdClose)
    : QObject(window), holdClose_(std::move(holdClose)) {
    window->installEventFilter(this);
}

bool CloseFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || !holdClose_()) return QObject::eventFilter(watched, event);
    // ignore marks the close refused, and returning true keeps the window from seeing the event.
    event->ignore();
    return true;
}

}  // namespace platform
