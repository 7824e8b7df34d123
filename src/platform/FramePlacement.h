#pragma once
// Placing a top-level window by its outer bounds, frame and title bar included.
#include <QRect>

class QWidget;

namespace platform {

// Puts the window, in the normal state, so that its frame covers exactly `area`.
// The frame's size is known only once the window manager has decorated the window,
// so the window is placed now as well as it can be, and once more, a single time,
// when it is first shown with its frame.
void PlaceFrameOver(QWidget* window, const QRect& area);

}  // namespace platform
