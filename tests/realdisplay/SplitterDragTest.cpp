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
// move to the splitter position `to` (x in the splitter), release.
void DragHandleTo(TViewForm& form, int to) {
    QSplitterHandle* handle = form.Splitter->handle(1);
    const QPoint grab = handle->mapToGlobal(handle->rect().center());
    const int offset = grab.x() - form.Splitter->mapToGlobal(QPoint(form.Splitter->sizes()[0], 0)).x();
    const QPoint target(form.Splitter->mapToGlobal(QPoint(to, 0)).x() + offset, grab.y());
    const QList<int> before = form.Splitter->sizes();
    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(grab.x()), QString::number(grab.y()), "mousedown",
                              "1", "mousemove", "--sync", QString::number(target.x()), QString::number(target.y()),
                              "mouseup", "1"});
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

TEST_F(SplitterDragTest, ADragBelowThirtyCollapsesTheListPanel) {
    DragHandleTo(Form(), 40);
    EXPECT_NEAR(PanelWidth(), 40, 2);
    DragHandleTo(Form(), 20);
    EXPECT_EQ(PanelWidth(), 0);
    EXPECT_TRUE(Form().ViewPanel->visibleRegion().isEmpty());
    // From nothing, a drag to a width of 60 brings it back.
    DragHandleTo(Form(), 60);
    EXPECT_NEAR(PanelWidth(), 60, 2);
}

TEST_F(SplitterDragTest, ADragToTheFarRightNeverCollapsesThePageArea) {
    DragHandleTo(Form(), Form().Splitter->width() - 2);
    EXPECT_GE(PageAreaWidth(), 30);
    EXPECT_TRUE(Form().ImageScrollBox->isVisible());
    EXPECT_GT(PanelWidth(), 230);
}
