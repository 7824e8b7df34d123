#pragma once
// A private X display for the tests that need a real window manager: Xvfb on a display
// number it picks free itself, openbox on it, and a stand-in task bar along the bottom
// edge that reserves its height as a strut, so the work area is smaller than the screen.
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

class RealDisplay {
public:
    static constexpr int ScreenWidth = 1280;
    static constexpr int ScreenHeight = 1024;
    static constexpr int TaskBarHeight = 40;

    RealDisplay() = default;
    RealDisplay(const RealDisplay&) = delete;
    RealDisplay& operator=(const RealDisplay&) = delete;
    ~RealDisplay() { Stop(); }

    // Starts everything and waits, with bounded polls, until the window manager runs
    // and the work area leaves out the task bar. On failure says why and cleans up.
    bool Start(std::string& whyNot);
    void Stop();
    // After a failed Start: whether Xvfb or openbox is missing (the tests then skip).
    bool ToolsMissing() const { return toolsMissing_; }

    // ":N", the value for DISPLAY.
    const std::string& Name() const { return name_; }

    // The outer bounds of a top-level window as the X server has them: the window
    // manager's frame around it (or the window itself when it has no frame).
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    Rect FrameOf(unsigned long window) const;

    // Whether the window manager is seen to offer _NET_REQUEST_FRAME_EXTENTS: off,
    // the request is left out of the root window's _NET_SUPPORTED list, as a window
    // manager without it has it.
    void OfferFrameExtentsRequest(bool offer);

private:
    bool StartServer(std::string& whyNot);
    bool WaitForWindowManager(std::string& whyNot);
    void ShowTaskBar();
    bool WaitForWorkArea(std::string& whyNot);

    std::string name_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    xcb_connection_t* connection_ = nullptr;  // also keeps the task bar alive
    unsigned int taskBar_ = 0;
    bool toolsMissing_ = false;
    std::string configHome_;
    std::vector<std::uint32_t> supported_;  // _NET_SUPPORTED as the window manager set it
};

inline void PrintTo(const RealDisplay::Rect& r, std::ostream* os) {
    *os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}
