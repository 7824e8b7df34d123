/*
 * Checks where and when the status frame is shown as the client area changes size; the fixture
 * pins the central widget and the 300x60 frame to exact sizes so the expected positions can be
 * worked out.
 */
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include "support/WindowFixture.h"

class StatusOverlayTest : public WindowFixture {
protected:
    // Sizes the client area (the central widget) exactly.
    void SetClientSize(int w, int h) {
        Form().centralWidget()->setFixedSize(w, h);
        Form().MsgTabControl->setFixedSize(300, 60);
    }
};

TEST_F(StatusOverlayTest, PlacesTheFrameAboveTheMiddle) {
    CreateForm();
    struct Case {
        int w, h, left, top;
    };
    // Left is (w - 300) / 2, truncated: 842 and 843 both give 271, and 299 gives 0. Top is h / 2 -
    // 60, putting the frame just above the middle: 755 gives 317, 756 gives 318, 100 gives -10.
    const Case cases[] = {{842, 755, 271, 317}, {843, 756, 271, 318}, {299, 755, 0, 317},
                          {250, 755, -25, 317}, {842, 100, 271, -10}};
    for (const auto& c : cases) {
        SetClientSize(c.w, c.h);
        Form().ShowStatus("Reading image ...");
        EXPECT_EQ(Form().MsgTabControl->x(), c.left) << c.w << "x" << c.h;
        EXPECT_EQ(Form().MsgTabControl->y(), c.top) << c.w << "x" << c.h;
        EXPECT_TRUE(Form().MsgTabControl->isVisibleTo(&Form()));
        EXPECT_EQ(Form().MsgPanel->text(), "Reading image ...");
    }
}

TEST_F(StatusOverlayTest, EmptyTextHidesAndFrameStaysUntilTheNextText) {
    CreateForm();
    SetClientSize(842, 755);
    Form().ShowStatus("Opening file ...");
    SetClientSize(600, 400);
    // A hidden frame keeps its old place; only the next non-empty text places it again, here at
    // (150, 140) for 600x400.
    Form().ShowStatus(QString());
    EXPECT_FALSE(Form().MsgTabControl->isVisibleTo(&Form()));
    EXPECT_TRUE(Form().MsgPanel->text().isEmpty());
    EXPECT_EQ(Form().MsgTabControl->pos(), QPoint(271, 317));
    Form().ShowStatus("Creating thumbnails ...");
    EXPECT_EQ(Form().MsgTabControl->pos(), QPoint(150, 140));
}

TEST_F(StatusOverlayTest, EveryCallProcessesPendingEvents) {
    CreateForm();
    for (const QString& text : {QString(), QStringLiteral("Opening file ...")}) {
        bool ran = false;
        // A queued call runs only when events are processed, so its having run shows that
        // ShowStatus processed them, for empty text as well.
        QMetaObject::invokeMethod(&Form(), [&] { ran = true; }, Qt::QueuedConnection);
        Form().ShowStatus(text);
        EXPECT_TRUE(ran);
    }
}
