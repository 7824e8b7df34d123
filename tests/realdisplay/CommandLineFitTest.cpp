#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include "RealDisplayTest.h"
#include "platform/Image.h"
#include "platform/ScrollBox.h"
#include "support/ProgramFolder.h"
#include "support/TiffFixtures.h"
#include "support/WindowFixture.h"

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

namespace {

using tiff_fixtures::Black;
using tiff_fixtures::White;

// The window manager tells the frame before the window is shown, or (a window
// manager without _NET_REQUEST_FRAME_EXTENTS) only once it has framed it.
struct WindowManager {
    const char* Name;
    bool TellsFrameFirst;
};
constexpr WindowManager WindowManagers[] = {{"frame told first", true}, {"frame known only when shown", false}};

class CommandLineFitTest : public WindowFixture {
protected:
    CommandLineFitTest() { LayOutProgramFolder(ProgramFolder); }
    ~CommandLineFitTest() override {
        if (TheRealDisplay()) TheRealDisplay()->OfferFrameExtentsRequest(true);
    }

    // Starts the window as the program does with a one-page document of this size
    // named on its command line, and waits until its frame lies on the work area.
    void StartWithPage(const WindowManager& manager, int width, int height) {
        TheRealDisplay()->OfferFrameExtentsRequest(manager.TellsFrameFirst);
        document_ = QString::fromStdString((WorkDir / "document.mdi").string());
        tiff_fixtures::WriteTiff(WorkDir / "document.mdi", {tiff_fixtures::SplitPage(width, height, Black, White)});
        TViewForm& form = CreateForm({document_});
        ASSERT_EQ(form.FCurrentPage, 1);
        const QRect before = form.geometry();
        form.show();
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const RealDisplay::Rect placed{work.x(), work.y(), work.width(), work.height()};
        ASSERT_TRUE(WaitUntil([&] {
            return !form.windowHandle()->frameMargins().isNull() && form.frameGeometry() == work &&
                   TheRealDisplay()->FrameOf(form.winId()) == placed && LaidOut();
        }));
        // Told first, the window has its final bounds before it is shown, so its
        // page is fitted to its final page area from the start.
        if (manager.TellsFrameFirst) EXPECT_EQ(before, form.geometry());
    }

    // The page as it is shown once the same document is opened after start-up.
    QRect BoundsWhenOpenedAgain() {
        Form().FLastPageWidth = 0;  // fitted anew, not kept at the size shown
        Form().OpenDocument(document_);
        return PageBounds();
    }

    // The controls have been laid out for the window's present size.
    bool LaidOut() {
        return Form().centralWidget()->geometry() ==
               QRect(0, Form().menuBar()->height(), Form().width(), Form().height() - Form().menuBar()->height());
    }
    QRect PageBounds() { return Form().FPageImage->geometry(); }
    // The page area that the user sees: the scroll box's inside, without the
    // scroll bars it shows.
    QSize PageArea() { return Form().ImageScrollBox->viewport()->size(); }
    bool HorizontalBar() { return Form().ImageScrollBox->HorzScrollBar().IsVisible(); }
    bool VerticalBar() { return Form().ImageScrollBox->VertScrollBar().IsVisible(); }

private:
    QString document_;
};

}  // namespace

// Page 1 is fitted to the page area of the window on the screen, frame and task
// bar taken off, not to the window as it was before the window manager framed it.
TEST_F(CommandLineFitTest, APortraitPageIsExactlyAsWideAsThePageArea) {
    SKIP_WITHOUT_REAL_DISPLAY();
    for (const WindowManager& manager : WindowManagers) {
        SCOPED_TRACE(manager.Name);
        StartWithPage(manager, 850, 1100);
        EXPECT_TRUE(WaitUntil([&] { return PageBounds().width() == PageArea().width() && !HorizontalBar(); }));
        EXPECT_TRUE(VerticalBar());
        EXPECT_EQ(PageBounds().topLeft(), QPoint(0, 0));
        EXPECT_GT(PageBounds().height(), PageArea().height());
        const QRect shown = PageBounds();
        EXPECT_EQ(BoundsWhenOpenedAgain(), shown);
        DestroyForm();
    }
}

TEST_F(CommandLineFitTest, AWidePageIsExactlyAsHighAsThePageArea) {
    SKIP_WITHOUT_REAL_DISPLAY();
    for (const WindowManager& manager : WindowManagers) {
        SCOPED_TRACE(manager.Name);
        StartWithPage(manager, 1200, 400);
        EXPECT_TRUE(WaitUntil([&] { return PageBounds().height() == PageArea().height() && !VerticalBar(); }));
        EXPECT_TRUE(HorizontalBar());
        EXPECT_EQ(PageBounds().topLeft(), QPoint(0, 0));
        EXPECT_GT(PageBounds().width(), PageArea().width());
        const QRect shown = PageBounds();
        EXPECT_EQ(BoundsWhenOpenedAgain(), shown);
        DestroyForm();
    }
}
