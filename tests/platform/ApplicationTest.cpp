/*
 * Checks that Application::Dispatch turns an exception thrown by its callback into exactly one
 * error box captioned with the application title, then returns to the caller, and that
 * ProcessMessages runs work already queued.
 */
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/Errors.h"
#include "support/ScriptedUserInteraction.h"

TEST(ApplicationTest, DispatchShowsTheMessageCaptionedWithTheTitle) {
    ScriptedUserScope scope;
    bool after = false;
    platform::Application::Dispatch([] { throw platform::EZeroDivide(); });
    after = true;
    ASSERT_EQ(scope.User().Boxes.size(), 1u);
    EXPECT_EQ(scope.User().Boxes[0].Caption, "Folvane");
    EXPECT_EQ(scope.User().Boxes[0].Text, "Floating point division by zero");
    EXPECT_EQ(scope.User().Boxes[0].Type, platform::TMsgDlgType::mtError);
    EXPECT_TRUE(after);
}

TEST(ApplicationTest, ProcessMessagesRunsWhatIsPending) {
    bool ran = false;
    // A zero-delay single shot is only delivered when the event loop is pumped, so ran shows that
    // ProcessMessages did the pumping.
    QTimer::singleShot(0, [&] { ran = true; });
    platform::Application::ProcessMessages();
    EXPECT_TRUE(ran);
}
