// The real-display tests run on an X display of their own with a window manager and
// a task bar; the Qt application of this process uses it through the xcb platform.
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "RealDisplayTest.h"
#include "platform/Application.h"
#include "support/Scratch.h"

namespace {
RealDisplay* display = nullptr;
std::string whyNot;
bool missing = false;
}  // namespace

RealDisplay* TheRealDisplay() { return display; }
const std::string& WhyNoRealDisplay() { return whyNot; }
bool RealDisplayToolsMissing() { return missing; }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    RealDisplay session;
    // Listing the tests needs no display.
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    if (!listing && session.Start(whyNot)) {
        display = &session;
        setenv("DISPLAY", session.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        missing = session.ToolsMissing();
        if (listing) whyNot = "listing only";
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        platform::Application::SetTitle(QStringLiteral("Folvane"));
        result = RUN_ALL_TESTS();
    }
    session.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(ScratchRoot(), ignored);
    return result;
}
