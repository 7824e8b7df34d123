#pragma once
// Placing a top-level window by its outer bounds, frame and title bar included.
#include <functional>

#include <QRect>

class QWidget;

namespace platform {

// Puts the window, in the normal state, so that its frame covers exactly `area`.
// The window manager is asked for the frame before the window is first shown, so
// that the window has its final size from the start. When it does not tell, the
// window is placed now as well as it can be, and once more, a single time, when
// it is first shown with its frame; `resized` runs once the window has taken the
// size of that second placement.
void PlaceFrameOver(QWidget* window, const QRect& area, std::function<void()> resized = {});

}  // namespace platform
