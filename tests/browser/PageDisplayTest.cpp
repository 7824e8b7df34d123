#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QScrollBar>

#include "PageDocumentFixture.h"
#include "browser/PageSizes.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"
#include "support/FailingReads.h"

void PrintTo(const PageSize& s, std::ostream* os) { *os << s.Width << " x " << s.Height; }

namespace {

// --- The arithmetic -------------------------------------------------------

struct FitCase {
    PageSize Page, Area, Shown;
    friend void PrintTo(const FitCase& c, std::ostream* os) {
        *os << c.Page.Width << " x " << c.Page.Height << " in " << c.Area.Width << " x " << c.Area.Height;
    }
};

class CoverFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(CoverFitTest, CoversTheAreaWithTheAspectKept) {
    EXPECT_EQ(CoverFit(GetParam().Page, GetParam().Area), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoverFitTest,
                         ::testing::Values(FitCase{{510, 660}, {600, 400}, {600, 776}},  // widths match
                                           FitCase{{660, 510}, {600, 400}, {600, 464}},
                                           FitCase{{240, 150}, {600, 400}, {640, 400}},  // heights match
                                           FitCase{{100, 100}, {600, 400}, {600, 600}},
                                           FitCase{{900, 600}, {300, 200}, {300, 200}},  // equal aspect: width branch
                                           // 7 / 6 is rounded before it is multiplied: just below 115.5.
                                           FitCase{{7, 6}, {100, 99}, {115, 99}}));

TEST(CoverFitErrorTest, AZeroSideRaisesInsteadOfGivingAnInfinity) {
    EXPECT_THROW(CoverFit({100, 100}, {600, 0}), platform::EZeroDivide);
    EXPECT_THROW(CoverFit({100, 100}, {0, 0}), platform::EInvalidOp);
    EXPECT_THROW(CoverFit({100, 0}, {600, 400}), platform::EZeroDivide);
    EXPECT_THROW(CoverFit({0, 0}, {600, 400}), platform::EInvalidOp);
}

TEST(ReplaySizeStepsTest, AllShrinkStepsComeBeforeAllEnlargeSteps) {
    // The user enlarged, then shrank: 660 x 854, then 594 x 769.
    EXPECT_EQ(ShrinkStep(*EnlargeStep({600, 776})), (PageSize{594, 769}));
    // The replay shrinks first: 540 x 698, then 594 x 768.
    EXPECT_EQ(ReplaySizeSteps({600, 776}, 1, 1), (PageSize{594, 768}));
    EXPECT_EQ(ReplaySizeSteps({600, 776}, 0, 0), (PageSize{600, 776}));
    // No minimum applies to the replay.
    EXPECT_EQ(ReplaySizeSteps({12, 400}, 3, 0), (PageSize{9, 292}));
}

TEST(ReplaySizeStepsTest, EnlargingStopsBelowTheLargestWidgetSide) {
    // 10,000,000 x 1.1^5 = 16,105,100; a sixth step would pass 16,777,215.
    EXPECT_EQ(ReplaySizeSteps({10000000, 100}, 0, 10), (PageSize{16105100, 161}));
}

// --- The window -----------------------------------------------------------

class PageDisplayTest : public PageDocumentFixture {
protected:
    platform::TImage& Page() { return *Form().FPageImage; }
    platform::TScrollBox& Box() { return *Form().ImageScrollBox; }
    QRect Bounds() { return Page().geometry(); }
    int BarWidth() { return Box().verticalScrollBar()->sizeHint().width(); }
};

TEST_F(PageDisplayTest, FitsEachPageOfANewNaturalSizeAtTheTop) {
    struct Case {
        QSize Natural;
        QRect Shown;
    };
    const Case cases[] = {
        {{255, 330}, {0, 0, 600, 776}},  // widths match; the vertical bar that appears leaves Left at 0
        {{240, 150}, {0, 0, 640, 400}},  // heights match
        {{100, 100}, {0, 0, 600, 600}},
        {{300, 200}, {0, 0, 600, 400}},  // equal aspect: exactly the area
    };
    CreateDocumentForm();
    for (const Case& c : cases) AddPages({c.Natural});
    ShowWithClientSize({600, 400});
    for (int n = 1; n <= int(std::size(cases)); ++n) {
        const Case& c = cases[n - 1];
        SCOPED_TRACE(n);
        Select(n);
        EXPECT_EQ(Form().FCurrentPage, n);
        EXPECT_EQ(Bounds(), c.Shown);
        EXPECT_EQ(QSize(Page().PictureWidth(), Page().PictureHeight()), c.Natural);
        EXPECT_EQ(QSize(Form().FLastPageWidth, Form().FLastPageHeight), c.Natural);
        EXPECT_TRUE(Page().Visible());
        EXPECT_TRUE(Page().Stretch());
        EXPECT_FALSE(Page().AutoSize());
    }
    EXPECT_TRUE(User().Boxes.empty());
}

TEST_F(PageDisplayTest, ReplaysTheCountedStepsShrinkingFirst) {
    CreateDocumentForm();
    AddPages({{255, 330}, {170, 220}});
    ShowWithClientSize({600, 400});
    Select(1);
    ASSERT_EQ(Bounds().size(), QSize(600, 776));
    Form().ZoomOutMenuItemClick(Form().ZoomOutMenuItem);
    Form().ZoomInMenuItemClick(Form().ZoomInMenuItem);
    ASSERT_EQ(Bounds().size(), QSize(594, 769));
    Select(2);  // fits to 600 x 776 as well
    // Centred at 3 in the area of 600; the vertical bar then narrows it, and the
    // page moves left in steps of 6 to 0.
    EXPECT_EQ(Bounds(), QRect(0, 0, 594, 768));
}

TEST_F(PageDisplayTest, CentresWithTheClientWidthThatTheNewBoundsLeave) {
    CreateDocumentForm();
    AddPages({{255, 330}});
    ShowWithClientSize({600, 400});
    Form().FShrinkSteps = 1;
    Select(1);
    // 540 x 698 starts at 30; the vertical bar appears and it is centred anew.
    EXPECT_EQ(Bounds(), QRect((600 - BarWidth() - 540) / 2, 0, 540, 698));
}

TEST_F(PageDisplayTest, KeepPageInView) {
    struct Case {
        int ClientWidth, Left, Width, Result;
    };
    const Case cases[] = {
        {600, 45, 561, 39},     // past the right edge: 6-pixel steps until it is inside
        {600, 3, 660, 0},       // a step past 0 stops at 0
        {600, 0, 540, 30},      // inside: centred
        {600, -100, 661, 0},    // inside, wider than the area: Left 0
        {600, -200, 900, -200}, // past the right edge and scrolled: not moved
        {601, 0, 540, 30},      // 61 halved
        {600, 0, 600, 0},
    };
    CreateDocumentForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Left << ", " << c.Width);
        ShowWithClientSize({c.ClientWidth, 400});
        Page().SetVisible(true);
        Page().setGeometry(c.Left, 7, c.Width, 10);
        ASSERT_EQ(Box().ClientWidth(), c.ClientWidth);
        Form().KeepPageInView();
        EXPECT_EQ(Bounds(), QRect(c.Result, 7, c.Width, 10));
        Page().setGeometry(0, 0, 10, 10);
    }
}

TEST_F(PageDisplayTest, APageOfTheSameNaturalSizeKeepsSizeAndPlace) {
    CreateDocumentForm();
    AddPages({{255, 330}, {255, 330}});
    ShowWithClientSize({600, 400});
    Select(1);
    Form().ZoomInMenuItemClick(nullptr);
    ASSERT_EQ(Bounds().size(), QSize(540, 698));
    Box().VertScrollBar().SetPosition(50);
    ShowWithClientSize({700, 400});  // nothing re-fits the page shown
    Select(2);
    EXPECT_EQ(Box().VertScrollBar().Position(), 0);
    // Same size and no step applied again; Top 0, and KeepPageInView centred it
    // in the wider area.
    EXPECT_EQ(Bounds(), QRect(80, 0, 540, 698));
    EXPECT_EQ(Form().FShrinkSteps, 1);
}

TEST_F(PageDisplayTest, TheSameShortcutLeavesAHiddenPageImageHidden) {
    CreateDocumentForm();
    AddPages({{255, 330}});
    Form().FLastPageWidth = 255;
    Form().FLastPageHeight = 330;
    Select(1);
    EXPECT_EQ(Page().PictureWidth(), 255);
    EXPECT_FALSE(Page().Visible());
    // Only Top and, through KeepPageInView, Left are set.
    EXPECT_EQ(Bounds(), QRect((Box().ClientWidth() - 105) / 2, 0, 105, 105));
}

TEST_F(PageDisplayTest, SelectingTheCurrentItemAgainDoesNothing) {
    CreateDocumentForm();
    AddPages({{100, 100}});
    ShowWithClientSize({600, 400});
    Select(1);
    Box().VertScrollBar().SetPosition(30);
    std::filesystem::remove(platform::ToPath(platform::TListView::SubItems(Form().ListView->item(0)).value(0)));
    for (bool selected : {true, false}) Form().ListViewSelectItem(Form().ListView, Form().ListView->item(0), selected);
    Form().ListView->clearSelection();  // a click on an empty part of the list
    EXPECT_EQ(Form().FCurrentPage, 1);
    EXPECT_EQ(Box().VertScrollBar().Position(), 30);
    EXPECT_TRUE(User().Boxes.empty());
}

TEST_F(PageDisplayTest, GuardsLeaveEverythingButTheNumber) {
    enum class Missing { Document, ConvertedFile };
    for (Missing missing : {Missing::Document, Missing::ConvertedFile}) {
        SCOPED_TRACE(int(missing));
        CreateDocumentForm();
        AddPages({{100, 100}, {300, 200}});
        ShowWithClientSize({600, 400});
        Select(1);
        Box().VertScrollBar().SetPosition(30);
        if (missing == Missing::Document) Form().FDocumentFile.clear();
        else std::filesystem::remove(platform::ToPath(Form().FWorkTiff));
        Select(2);
        EXPECT_EQ(Form().FCurrentPage, 2);
        EXPECT_EQ(Page().PictureWidth(), 100) << "nothing loaded";
        EXPECT_EQ(Box().VertScrollBar().Position(), 30) << "no scrolling";
        EXPECT_EQ(Form().FLastPageWidth, 100);
        EXPECT_TRUE(User().Boxes.empty());
        DestroyForm();
    }
}

TEST_F(PageDisplayTest, NoCurrentPageShowsNothing) {
    CreateDocumentForm();
    AddPages({{100, 100}});
    Form().ShowCurrentPage();
    EXPECT_FALSE(Page().Visible());
    EXPECT_EQ(Page().PictureWidth(), 0);
}

TEST_F(PageDisplayTest, AFailingLoadReachesTheDefaultHandlerAndKeepsThePage) {
    struct Case {
        const char* Name;
        const char* Content;  // null: no file
        QString Message;
    };
    CreateDocumentForm();
    const QString missing = Form().FWorkFolder + "page-missing.bmp";
    const Case cases[] = {
        {"missing", nullptr,
         QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing)},
        {"not a bitmap", "this is text", QStringLiteral("Bitmap image is not valid")},
    };
    AddPages({{100, 100}});
    for (const Case& c : cases) {
        QString path = missing;
        if (c.Content) {
            path = Form().FWorkFolder + "page-bad.bmp";
            std::ofstream(platform::ToPath(path)) << c.Content;
        }
        AddPage(path);
    }
    AddPages({{300, 200}});
    ShowWithClientSize({600, 400});
    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE(cases[n - 2].Name);
        User().Boxes.clear();
        Select(1);
        Box().VertScrollBar().SetPosition(30);
        const QRect before = Bounds();
        platform::TBitmap* picture = Page().Picture();
        Select(n);
        ASSERT_EQ(User().Boxes.size(), 1u);
        EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
        EXPECT_EQ(User().Boxes[0].Text, cases[n - 2].Message);
        EXPECT_EQ(Form().FCurrentPage, n);
        EXPECT_EQ(Box().VertScrollBar().Position(), 0) << "scrolled to the top before the load";
        EXPECT_EQ(Page().Picture(), picture);
        EXPECT_EQ(Bounds(), before.translated(0, 30));
        EXPECT_EQ(QSize(Form().FLastPageWidth, Form().FLastPageHeight), QSize(100, 100));
        // The same item again tries nothing; another one tries again.
        Form().ListViewSelectItem(Form().ListView, Form().ListView->item(n - 1), true);
        EXPECT_EQ(User().Boxes.size(), 1u);
    }
    Select(4);
    EXPECT_EQ(Bounds(), QRect(0, 0, 600, 400));
}

// A page whose load fails part-way (a disk error, or the file cut short after it
// was checked) reaches the default handler, and the page area goes on showing the
// previous page, pixel for pixel, also once a size step has it drawn afresh.
TEST_F(PageDisplayTest, ALoadFailingPartWayKeepsShowingThePreviousPage) {
    for (const auto failure : {FailingReads::Failure::DiskError, FailingReads::Failure::CutShort}) {
        SCOPED_TRACE(failure == FailingReads::Failure::DiskError ? "disk error" : "cut short");
        User().Boxes.clear();
        CreateDocumentForm();
        // Two pages of one size, each of its own noise.
        std::uint32_t noise = 5;
        for (int number = 1; number <= 2; ++number) {
            platform::TBitmap page;
            page.SetPixelFormat(platform::TPixelFormat::pf32bit);
            page.SetSize(300, 200);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x) page.SetPixel(x, y, (noise = noise * 1103515245u + 12345u) >> 8);
            const QString path = Form().FWorkFolder + QStringLiteral("noise%1.bmp").arg(number);
            page.SaveToFile(platform::ToPath(path));
            AddPage(path);
        }
        ShowWithClientSize({600, 400});
        auto shown = [&] { return Box().viewport()->grab().toImage(); };
        Select(1);
        const QImage pageOne = shown();
        {
            // Half the pixels arrive.
            const auto file = platform::ToPath(Form().FWorkFolder + "noise2.bmp");
            FailingReads reads(file, 54 + 300 * 200 * 4 / 2, failure);
            Select(2);
            ASSERT_GT(FailingReads::Stopped(), 0);
        }
        EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Bitmap image is not valid"});
        EXPECT_EQ(Form().FCurrentPage, 2);
        EXPECT_EQ(shown(), pageOne);
        Form().ZoomInMenuItemClick(nullptr);
        ASSERT_EQ(Bounds(), QRect(30, 0, 540, 360));
        const QImage stepped = shown();
        Select(1);  // page 1 itself at that size: the same natural size keeps the bounds
        ASSERT_EQ(Bounds(), QRect(30, 0, 540, 360));
        EXPECT_EQ(stepped, shown());
        DestroyForm();
    }
}

TEST_F(PageDisplayTest, AnAreaWithoutHeightReportsTheDivisionAndShowsTheNaturalSize) {
    struct Case {
        QSize Natural;
        bool WidthToo;
        QString Message;
    };
    const Case cases[] = {
        {{100, 100}, false, QStringLiteral("Floating point division by zero")},
        {{120, 90}, true, QStringLiteral("Invalid floating point operation")},
    };
    CreateDocumentForm();
    AddPages({cases[0].Natural, cases[1].Natural, cases[1].Natural});
    ShowWithClientSize({600, 400});
    const int frames = 2 * Box().frameWidth();
    for (int n = 1; n <= 2; ++n) {
        const Case& c = cases[n - 1];
        SCOPED_TRACE(c.Message.toStdString());
        User().Boxes.clear();
        Box().setFixedHeight(frames);
        if (c.WidthToo) Box().setFixedWidth(frames);
        QApplication::processEvents();
        Select(n);
        ASSERT_EQ(Box().ClientHeight(), 0);
        ASSERT_EQ(User().BoxTexts(), std::vector<QString>{c.Message});
        EXPECT_TRUE(Page().Visible());
        EXPECT_EQ(Bounds(), QRect(QPoint(0, 0), c.Natural));
        EXPECT_EQ(QSize(Form().FLastPageWidth, Form().FLastPageHeight), c.Natural);
    }
    // The next page of that size takes the same-size shortcut: natural size, no error.
    User().Boxes.clear();
    Box().setMinimumSize(0, 0);
    Box().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Select(3);
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_EQ(Bounds().size(), cases[1].Natural);
}

}  // namespace
