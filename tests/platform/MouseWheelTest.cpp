#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include "platform/MouseWheel.h"

namespace {

// A shown window filled by a long list, with the window-wide wheel filter.
class MouseWheelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        list = new QListWidget(&window);
        for (int i = 0; i < 200; ++i) list->addItem(QStringLiteral("Item %1").arg(i));
        layout->addWidget(list);
        window.resize(200, 150);
        new platform::WindowWheelFilter(
            &window, [this](Qt::KeyboardModifiers, QPoint, bool& handled) { Notch(-1, handled); },
            [this](Qt::KeyboardModifiers, QPoint, bool& handled) { Notch(+1, handled); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void Notch(int direction, bool& handled) {
        notches.push_back(direction);
        handled = handle;
    }

    // Delivers the wheel as the window system does: to the window, which hands
    // it to the control under the pointer.
    void Wheel(int angleDelta) {
        const QPoint local = list->viewport()->mapTo(&window, list->viewport()->rect().center());
        QWheelEvent wheel(QPointF(local), QPointF(window.mapToGlobal(local)), QPoint(), QPoint(0, angleDelta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QCoreApplication::sendEvent(window.windowHandle(), &wheel);
    }

    QWidget window;
    QListWidget* list = nullptr;
    std::vector<int> notches;  // -1 toward the user, +1 away
    bool handle = true;
};

TEST_F(MouseWheelTest, OneCallPerNotchOf120Units) {
    struct Case {
        std::vector<int> Deltas;
        std::vector<int> Notches;
    };
    const Case cases[] = {
        {{-120}, {-1}},
        {{120}, {1}},
        {{-360}, {-1, -1, -1}},  // a fast turn: several notches in one event
        {{240, -120}, {1, 1, -1}},
        {{60, 60}, {1}},  // parts of a notch add up
        {{-100, -100, -100, -100}, {-1, -1, -1}},
        {{60}, {}},
    };
    for (const Case& c : cases) {
        notches.clear();
        for (int delta : c.Deltas) Wheel(delta);
        EXPECT_EQ(notches, c.Notches) << "first delta " << c.Deltas.front();
        // Take back the part of a notch left over, for the next case.
        Wheel(-(std::accumulate(c.Deltas.begin(), c.Deltas.end(), 0) % 120));
    }
}

TEST_F(MouseWheelTest, AHandledNotchDoesNotScrollTheControl) {
    handle = true;
    Wheel(-120);
    Wheel(-360);
    EXPECT_EQ(notches.size(), 4u);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(MouseWheelTest, ANotchLeftUnhandledScrollsTheControlUnderThePointer) {
    handle = false;
    Wheel(-120);
    EXPECT_EQ(notches, std::vector<int>{-1});
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

}  // namespace
