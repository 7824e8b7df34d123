#pragma once
// What the real-display tests share: the display that main started for this process,
// and a bounded wait that keeps the event loop running.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "RealDisplay.h"

// The display of this process; null when it could not be started.
RealDisplay* TheRealDisplay();
// Why there is no display.
const std::string& WhyNoRealDisplay();
// No display because Xvfb or openbox is not installed (rather than a failure to start).
bool RealDisplayToolsMissing();

// Processes events until the condition holds or the limit has passed; the condition's
// last value.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Skips when Xvfb or openbox is not installed; fails when they are but did not start.
#define SKIP_WITHOUT_REAL_DISPLAY()                                          \
    do {                                                                     \
        if (!TheRealDisplay() && RealDisplayToolsMissing())                  \
            GTEST_SKIP() << WhyNoRealDisplay();                              \
        if (!TheRealDisplay()) FAIL() << WhyNoRealDisplay();                 \
    } while (false)
