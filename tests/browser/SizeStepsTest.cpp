/*
 * Tests size stepping of the page image. It first checks the rounding and limits of ScaledSide,
 * ShrinkStep and EnlargeStep on their own, then checks the window: menu items, arrow keys and
 * wheel notches on a 600 x 400 page area. After each input the tests compare the page bounds and
 * the FShrinkSteps and FEnlargeSteps counters. Window tests call CreateDocumentForm first, then
 * ShowPageImage for each starting size.
 */
#include <functional>

#include <QScrollBar>

#include "PageDocumentFixture.h"
#include "browser/PageSizes.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"

namespace {

// --- The arithmetic -------------------------------------------------------

TEST(SizeStepRoundingTest, ExtendedProductsRoundHalfToEven) {
    struct Case {
        std::int32_t Side;
        bool Enlarge;
        std::int64_t Result;
    };
    // Every tie rounds to the even neighbour, so 16.5 gives 16 but 5.5 gives 6. The largest int32
    // side enlarged is 2,362,232,011.7, which rounds to 2,362,232,012 and no longer fits in 32
    // bits, hence the 64-bit Result.
    const Case cases[] = {
        {55, true, 60},  // 60.5: double precision would give 61
        {15, true, 16},  // 16.5
        {5, true, 6},    // 5.5
        {15, false, 14}, // 13.5
        {25, false, 22}, // 22.5
        {1, true, 1},    {2, true, 2}, {3, true, 3}, {4, true, 4},  // sides of 1 to 4 do not grow
        {2147483647, false, 1932735282}, {2147483647, true, 2362232012},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaledSide(c.Side, c.Enlarge ? EnlargeFactor : ShrinkFactor), c.Result)
            << c.Side << (c.Enlarge ? " enlarged" : " shrunk");
}

TEST(SizeStepRoundingTest, RepeatedStepsFrom600) {
    PageSize size{600, 600};
    // Each step scales the previous rounded result, not the original 600: 540 x 0.9 = 486, then
    // 486 x 0.9 = 437.4 gives 437.
    for (int expected : {540, 486, 437, 393, 354, 319}) {
        size = *ShrinkStep(size);
        EXPECT_EQ(size, (PageSize{expected, expected}));
    }
    size = {600, 600};
    // 726 x 1.1 = 798.6 rounds to 799, so drift from rounding compounds over the steps.
    for (int expected : {660, 726, 799, 879, 967}) {
        size = *EnlargeStep(size);
        EXPECT_EQ(size, (PageSize{expected, expected}));
    }
}

TEST(SizeStepRoundingTest, LimitsOfASingleStep) {
    // 12 x 0.9 = 10.8 rounds to 11, which is allowed, while 11 x 0.9 = 9.9 gives 10 and refuses
    // the whole step, whichever side it is.
    EXPECT_EQ(ShrinkStep({12, 400}), (PageSize{11, 360}));
    EXPECT_EQ(ShrinkStep({11, 400}), std::nullopt);  // the width would become 10
    EXPECT_EQ(ShrinkStep({400, 11}), std::nullopt);
    // 15,252,015 x 1.1 = 16,777,216.5 rounds half-to-even to 16,777,216, one past 16,777,215, so a
    // single side too large refuses both.
    EXPECT_EQ(EnlargeStep({15252014, 10}), (PageSize{16777215, 11}));
    EXPECT_EQ(EnlargeStep({15252015, 10}), std::nullopt);  // 16,777,216: past the largest widget side
    EXPECT_EQ(EnlargeStep({10, 15252015}), std::nullopt);
}

// --- The window -----------------------------------------------------------

class SizeStepsTest : public PageDocumentFixture {
protected:
    platform::TImage& Page() { return *Form().FPageImage; }
    QRect Bounds() { return Page().geometry(); }
    // A visible page image of these bounds in a page area of 600 x 400.
    void ShowPageImage(QRect bounds) {
        // The client size is set before the image is shown and placed, so the given bounds are not
        // overwritten by the resize.
        ShowWithClientSize({600, 400});
        Page().SetVisible(true);
        Page().setGeometry(bounds);
    }
    // Zero means neither kind of step was counted.
    int Counted() { return Form().FShrinkSteps + Form().FEnlargeSteps; }
};

struct StepInput {
    const char* Name;
    bool Enlarges;
    std::function<void(TViewForm&)> Take;
};

TEST_F(SizeStepsTest, ZoomInShrinksAndZoomOutEnlarges) {
    const StepInput inputs[] = {
        {"Zoom In", false, [](TViewForm& f) { f.ZoomInMenuItem->trigger(); }},
        {"pop-up Zoom In", false, [](TViewForm& f) { f.ZoomInMenuItem1->trigger(); }},
        {"Left arrow", false, [this](TViewForm&) { PressKeyInList(Qt::Key_Left); }},
        {"wheel toward the user", false, [this](TViewForm&) { Wheel(-120); }},
        {"Zoom Out", true, [](TViewForm& f) { f.ZoomOutMenuItem->trigger(); }},
        {"pop-up Zoom Out", true, [](TViewForm& f) { f.ZoomOutMenuItem1->trigger(); }},
        {"Right arrow", true, [this](TViewForm&) { PressKeyInList(Qt::Key_Right); }},
        {"wheel away from the user", true, [this](TViewForm&) { Wheel(120); }},
    };
    CreateDocumentForm();
    for (const StepInput& input : inputs) {
        SCOPED_TRACE(input.Name);
        // Every input restarts from 300 x 200, and the counters are read afterwards, so each input
        // is judged only on its own difference.
        ShowPageImage({0, 0, 300, 200});
        const int shrinks = Form().FShrinkSteps, enlarges = Form().FEnlargeSteps;
        input.Take(Form());
        // Exactly one step, placed by KeepPageInView (centred, no scroll bar).
        const QSize size = input.Enlarges ? QSize(330, 220) : QSize(270, 180);
        // Centred left edge: (600 - 330) / 2 = 135 when enlarging, (600 - 270) / 2 = 165 when
        // shrinking; the top stays 0.
        EXPECT_EQ(Bounds(), QRect((600 - size.width()) / 2, 0, size.width(), size.height()));
        EXPECT_EQ(Form().FShrinkSteps, shrinks + (input.Enlarges ? 0 : 1));
        EXPECT_EQ(Form().FEnlargeSteps, enlarges + (input.Enlarges ? 1 : 0));
    }
    // The arrow keys are taken by the window and none of them is passed on to the list.
    EXPECT_TRUE(KeysReachingList().empty());
}

TEST_F(SizeStepsTest, AStepThatWouldLeaveTheLimitsChangesAndCountsNothing) {
    CreateDocumentForm();
    for (const QRect& bounds : {QRect(5, 0, 11, 400), QRect(5, 0, 400, 11)}) {
        ShowPageImage(bounds);
        Form().ZoomInMenuItem->trigger();
        Wheel(-120);
        EXPECT_EQ(Bounds(), bounds);
    }
    // The width is one past the largest that can still enlarge.
    ShowPageImage({0, 0, 15252015, 10});
    Form().ZoomOutMenuItem->trigger();
    Wheel(120);
    EXPECT_EQ(Bounds(), QRect(0, 0, 15252015, 10));
    EXPECT_EQ(Counted(), 0);
    // The one shrink that is allowed; a count of exactly 1 also shows that the refused steps
    // before it counted nothing.
    ShowPageImage({5, 0, 12, 400});
    Form().ZoomInMenuItem->trigger();
    EXPECT_EQ(Bounds().size(), QSize(11, 360));
    EXPECT_EQ(Form().FShrinkSteps, 1);
}

TEST_F(SizeStepsTest, TheWheelIsHandledOnlyWhileThePageImageIsVisible) {
    CreateDocumentForm();
    // The page image stays hidden here: the wheel handlers leave handled false, and the menu items
    // neither count nor resize.
    ShowWithClientSize({600, 400});
    bool handled = false;
    Form().FormMouseWheelDown(&Form(), Qt::NoModifier, {}, handled);
    EXPECT_FALSE(handled);
    Form().FormMouseWheelUp(&Form(), Qt::NoModifier, {}, handled);
    EXPECT_FALSE(handled);
    Form().ZoomInMenuItem->trigger();
    Form().ZoomOutMenuItem->trigger();
    EXPECT_EQ(Counted(), 0);
    EXPECT_EQ(Bounds().size(), QSize(105, 105));

    // Too small to shrink: the notch is consumed all the same.
    ShowPageImage({0, 0, 11, 11});
    // The image is visible but at 11 x 11 cannot shrink; the notch is still reported as handled.
    Form().FormMouseWheelDown(&Form(), Qt::NoModifier, {}, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Counted(), 0);
}

TEST_F(SizeStepsTest, AHandledNotchDoesNotScrollTheList) {
    CreateDocumentForm();
    // Forty pages make the list tall enough to scroll, which the assertion below makes sure of.
    for (int i = 0; i < 40; ++i) AddPage(QStringLiteral("page%1.bmp").arg(i));
    ShowWithClientSize({600, 400});
    QScrollBar* listBar = Form().ListView->verticalScrollBar();
    ASSERT_GT(listBar->maximum(), 0);
    // Hidden page image: the list under the pointer scrolls.
    Wheel(-120, Form().ListView->viewport());
    EXPECT_GT(listBar->value(), 0);
    listBar->setValue(0);
    // Visible, even too small to shrink: the notch is the window's.
    ShowPageImage({0, 0, 11, 11});
    Wheel(-120, Form().ListView->viewport());
    EXPECT_EQ(listBar->value(), 0);
    // 11 x 1.1 = 12.1 rounds to 12, so enlarging works at this size and is counted once.
    Wheel(120, Form().ListView->viewport());
    EXPECT_EQ(listBar->value(), 0);
    EXPECT_EQ(Form().FEnlargeSteps, 1);
}

TEST_F(SizeStepsTest, OneStepPerNotchOfTheWheel) {
    struct Case {
        std::vector<int> Deltas;
        int Shrinks, Enlarges;
    };
    // Deltas add up across calls: 60 + 60 makes one notch, while -60 - 30 = -90 stays short of a
    // notch and steps nothing.
    const Case cases[] = {
        {{-120}, 1, 0}, {{-360}, 3, 0}, {{240}, 0, 2}, {{60, 60}, 0, 1}, {{-60, -30}, 0, 0},
    };
    CreateDocumentForm();
    for (const Case& c : cases) {
        ShowPageImage({0, 0, 300, 200});
        const int shrinks = Form().FShrinkSteps, enlarges = Form().FEnlargeSteps;
        int total = 0;
        for (int delta : c.Deltas) {
            Wheel(delta);
            total += delta;
        }
        EXPECT_EQ(Form().FShrinkSteps - shrinks, c.Shrinks) << c.Deltas.front();
        EXPECT_EQ(Form().FEnlargeSteps - enlarges, c.Enlarges) << c.Deltas.front();
        // For {-60, -30} this wheels by 90, cancelling the leftover so the next case starts from a
        // whole notch.
        Wheel(-(total % 120));  // take back a part of a notch left over
    }
}

TEST_F(SizeStepsTest, AnEmptyPictureStillStepsAndCounts) {
    CreateDocumentForm();
    ShowWithClientSize({600, 400});
    Page().SetVisible(true);
    ASSERT_EQ(Page().PictureWidth(), 0);
    Form().ZoomOutMenuItem->trigger();  // 105 x 1.1 = 115.5
    EXPECT_EQ(Bounds().size(), QSize(116, 116));
    EXPECT_EQ(Form().FEnlargeSteps, 1);
}

TEST_F(SizeStepsTest, KeepPageInViewPlacesThePageAfterEachStep) {
    struct Case {
        QRect Before;
        bool Enlarge;
        QRect After;
    };
    // Heights of 10 enlarge to 11; the first case is not centred at (600 - 561) / 2 = 19 but moved
    // so that its right edge is at 600.
    const Case cases[] = {
        {{45, 0, 510, 10}, true, {39, 0, 561, 11}},  // right edge lands on the area's edge; not centred
        {{0, 0, 700, 10}, true, {0, 0, 770, 11}},    // wider than the area at Left 0: stays
        {{0, 0, 600, 100}, false, {30, 0, 540, 90}},   // inside the area: centred
    };
    CreateDocumentForm();
    for (const Case& c : cases) {
        ShowPageImage(c.Before);
        (c.Enlarge ? Form().ZoomOutMenuItem : Form().ZoomInMenuItem)->trigger();
        EXPECT_EQ(Bounds(), c.After);
    }
}

TEST_F(SizeStepsTest, StepsCarryOverToEveryPageFittedLater) {
    CreateDocumentForm();
    AddPages({{255, 330}, {100, 100}});
    ShowWithClientSize({600, 400});
    Select(1);
    Form().ZoomInMenuItem->trigger();
    Form().ZoomInMenuItem->trigger();
    ASSERT_EQ(Bounds().size(), QSize(486, 628));
    // Both pages end at 486 because each is 600 wide when fitted (the second 600 x 600), and 600
    // shrinks to 540 and then to 486.
    Select(2);  // 600 x 600, then shrunk twice
    EXPECT_EQ(Bounds().size(), QSize(486, 486));
}

}  // namespace
