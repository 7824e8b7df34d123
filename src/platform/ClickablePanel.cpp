/*
 * Runs OnClick when the left button is released inside the panel; releasing after dragging outside
 * it reports nothing.
 */
#include "platform/ClickablePanel.h"

#include <QMouseEvent>

namespace platform {

void ClickablePanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
    QLabel::mouseReleaseEvent(event);
}

}  // namespace platform
