#include <QGuiApplication>
#include <QScreen>

#include "RealDisplayTest.h"
#include "support/WindowFixture.h"

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

using WindowPlacementTest = WindowFixture;

// The window manager decorates the window only once it is shown; the frame, title
// bar included, must still end up exactly on the work area the task bar leaves.
TEST_F(WindowPlacementTest, TheFrameLiesExactlyOnTheWorkArea) {
    SKIP_WITHOUT_REAL_DISPLAY();
    RealDisplay& display = *TheRealDisplay();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(work, QRect(0, 0, RealDisplay::ScreenWidth, RealDisplay::ScreenHeight - RealDisplay::TaskBarHeight));
    const RealDisplay::Rect expected{work.x(), work.y(), work.width(), work.height()};

    TViewForm& form = CreateForm();
    form.show();
    const WId window = form.winId();
    EXPECT_TRUE(WaitUntil([&] { return display.FrameOf(window) == expected; }));
    // Once placed it stays: no further move or resize follows.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(display.FrameOf(window), expected);
    EXPECT_EQ(form.frameGeometry(), work);
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
}
