#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSplitter>

#include "RealDisplayTest.h"
#include "platform/ScrollBox.h"
#include "platform/Splitter.h"
#include "support/WindowFixture.h"

namespace {

// A real drag with the pointer, through the X server: press on the splitter's handle,
// move it by as much as makes the list panel `width` wide, release.
void DragPanelTo(TViewForm& form, int width) {
    QSplitterHandle* handle = form.Splitter->handle(1);
    const QPoint grab = handle->mapToGlobal(handle->rect().center());
    const QPoint target = grab + QPoint(width - form.Splitter->sizes()[0], 0);
    const QList<int> before = form.Splitter->sizes();
    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", QString::number(grab.x()), QString::number(grab.y()), "mousedown", "1",
                              "mousemove", QString::number(target.x()), QString::number(target.y()), "mouseup", "1"});
    ASSERT_TRUE(WaitUntil([&] { return xdotool.state() == QProcess::NotRunning; }));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    // The drag has ended once the sizes have settled.
    WaitUntil([&] { return form.Splitter->sizes() != before; }, std::chrono::milliseconds(2000));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
}

class SplitterDragTest : public WindowFixture {
protected:
    void SetUp() override {
        SKIP_WITHOUT_REAL_DISPLAY();
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is not installed";
        TViewForm& form = CreateForm();
        form.show();
        // The drags aim at where the handle is on the screen: wait until the window
        // has its place for good.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const RealDisplay::Rect placed{work.x(), work.y(), work.width(), work.height()};
        ASSERT_TRUE(WaitUntil([&] {
            return form.isActiveWindow() && form.frameGeometry() == work &&
                   TheRealDisplay()->FrameOf(form.winId()) == placed;
        }));
    }
    int PanelWidth() { return Form().Splitter->sizes()[0]; }
    int PageAreaWidth() { return Form().Splitter->sizes()[1]; }
};

}  // namespace

// Each drag starts where the one before it ended, collapsed or not.
TEST_F(SplitterDragTest, ADragBelowThirtyCollapsesTheListPanel) {
    const std::pair<int, int> drags[] = {{40, 40}, {30, 30}, {29, 0}, {60, 60}, {20, 0}, {45, 45}};
    for (const auto& [to, width] : drags) {
        DragPanelTo(Form(), to);
        EXPECT_EQ(PanelWidth(), width) << "dragged to " << to;
        EXPECT_EQ(Form().ViewPanel->visibleRegion().isEmpty(), width == 0) << "dragged to " << to;
    }
}

TEST_F(SplitterDragTest, ADragToTheFarRightNeverCollapsesThePageArea) {
    DragPanelTo(Form(), Form().Splitter->width());
    EXPECT_GE(PageAreaWidth(), 30);
    EXPECT_TRUE(Form().ImageScrollBox->isVisible());
    EXPECT_GT(PanelWidth(), 230);
}
