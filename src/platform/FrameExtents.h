#pragma once
// The frame that the window manager puts around a top-level window, learnt before
// the window is first shown.
#include <optional>

#include <QMargins>

class QWidget;

namespace platform {

// The frame, title bar included, that the window manager will put around an
// ordinary top-level window such as `window` (which need not exist on the screen
// yet), asked of it with _NET_REQUEST_FRAME_EXTENTS for a stand-in window that is
// never shown. Nothing when the window system is not X11, when the window manager
// does not offer the request, or when it does not answer at once.
std::optional<QMargins> RequestFrameExtents(const QWidget* window);

}  // namespace platform
