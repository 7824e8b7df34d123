#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ScrollBox.h"

using platform::TScrollBox;

namespace {

// A shown window holding one scroll box of a known size and one child in it.
class ScrollBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        box = new TScrollBox(&window);
        layout->addWidget(box);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        child = new QWidget(box->Content());
        child->setGeometry(0, 0, 10, 10);
        child->show();
        emptyWidth = box->ClientWidth();
        emptyHeight = box->ClientHeight();
        barWidth = box->verticalScrollBar()->sizeHint().width();
        barHeight = box->horizontalScrollBar()->sizeHint().height();
    }

    QWidget window;
    TScrollBox* box = nullptr;
    QWidget* child = nullptr;
    int emptyWidth = 0, emptyHeight = 0, barWidth = 0, barHeight = 0;
};

TEST_F(ScrollBoxTest, ClientSizeLeavesOutTheBarsAtOnce) {
    struct Case {
        int Width, Height;
        bool Vertical, Horizontal;
    };
    // Sizes relative to the empty client area: one bar can call for the other.
    const Case cases[] = {
        {0, 0, false, false},
        {0, 1, true, true},
        {1, 0, true, true},
        {-barWidth, 1, true, false},
        {-barWidth, 50, true, false},
        {-barWidth + 1, 50, true, true},
        {1, -barHeight, false, true},
        {50, -barHeight + 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "child " << c.Width << ", " << c.Height);
        child->resize(emptyWidth + c.Width, emptyHeight + c.Height);
        // Read right after the change, before any pending event is handled.
        EXPECT_EQ(box->ClientWidth(), emptyWidth - (c.Vertical ? barWidth : 0));
        EXPECT_EQ(box->ClientHeight(), emptyHeight - (c.Horizontal ? barHeight : 0));
        EXPECT_EQ(box->VertScrollBar().IsVisible(), c.Vertical);
        EXPECT_EQ(box->HorzScrollBar().IsVisible(), c.Horizontal);
        EXPECT_EQ(box->VertScrollBar().Range(), std::max(0, child->height() - box->ClientHeight()));
        EXPECT_EQ(box->HorzScrollBar().Range(), std::max(0, child->width() - box->ClientWidth()));
    }
}

TEST_F(ScrollBoxTest, ScrollingMovesTheChildrenAndClampsToTheRange) {
    child->resize(emptyWidth - barWidth, emptyHeight + 100);
    ASSERT_EQ(box->VertScrollBar().Range(), 100);
    struct Case {
        int Set, Position;
    };
    for (const Case& c : {Case{30, 30}, Case{100, 100}, Case{250, 100}, Case{-7, 0}, Case{95, 95}}) {
        box->VertScrollBar().SetPosition(c.Set);
        EXPECT_EQ(box->VertScrollBar().Position(), c.Position) << c.Set;
        EXPECT_EQ(child->y(), -c.Position) << c.Set;
    }
}

TEST_F(ScrollBoxTest, RangesFollowTheChildInContentCoordinates) {
    child->setGeometry(0, 0, emptyWidth - barWidth, emptyHeight + 100);
    box->VertScrollBar().SetPosition(60);
    ASSERT_EQ(child->y(), -60);
    // Moving a scrolled child: its top lies 60 pixels further down the content.
    child->move(0, -40);
    EXPECT_EQ(box->VertScrollBar().Range(), emptyHeight + 120 - box->ClientHeight());
    // A smaller child: the position is clamped and the child moves with it.
    child->resize(child->width(), emptyHeight - 20);
    EXPECT_EQ(box->VertScrollBar().Range(), 0);
    EXPECT_EQ(box->VertScrollBar().Position(), 0);
    EXPECT_EQ(child->y(), 20);
    EXPECT_FALSE(box->VertScrollBar().IsVisible());
}

TEST_F(ScrollBoxTest, OnlyVisibleChildrenCount) {
    child->resize(emptyWidth + 100, 10);
    ASSERT_GT(box->HorzScrollBar().Range(), 0);
    child->hide();
    EXPECT_EQ(box->HorzScrollBar().Range(), 0);
    EXPECT_EQ(box->ClientHeight(), emptyHeight);
    child->show();
    EXPECT_EQ(box->HorzScrollBar().Range(), 100);
    // Content left of the origin cannot be scrolled to.
    child->move(-100, 0);
    EXPECT_EQ(box->HorzScrollBar().Range(), 0);
}

TEST(ScrollBoxHiddenWindowTest, ClientSizeIsTheLaidOutSizeBeforeTheWindowIsShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new TScrollBox(&window);
    layout->addWidget(box);
    window.resize(300, 200);
    auto* child = new QWidget(box->Content());
    child->setGeometry(0, 0, 10, 10);
    const int frame = 2 * box->frameWidth();
    EXPECT_EQ(box->ClientWidth(), 300 - frame);
    EXPECT_EQ(box->ClientHeight(), 200 - frame);
    // The child's bounds count at once, although a hidden window reports no
    // move or resize yet.
    child->resize(10, 400);
    EXPECT_EQ(box->ClientWidth(), 300 - frame - box->verticalScrollBar()->sizeHint().width());
    EXPECT_EQ(box->VertScrollBar().Range(), 400 - (200 - frame));
    box->VertScrollBar().SetPosition(50);
    EXPECT_EQ(child->y(), -50);
}

}  // namespace
