/*
 * Shows a real message box through QtUserInteraction and reads back the label it put on screen.
 * ShowRealBox polls for the box with a timer, because MessageBox blocks in its own modal loop
 * until the box closes. The tests check that markup is shown as written and that a very long text
 * is shortened to what ShownMessageText gives.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "RealDisplayTest.h"
#include "platform/MessageText.h"
#include "platform/QtUserInteraction.h"
#include "support/QtPrinters.h"

namespace {

struct ShownBox {
    bool found = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Shows a real message box with the text and reads what its label shows once the box
// is on the screen; then closes it.
ShownBox ShowRealBox(const QString& text) {
    ShownBox shown;
    QTimer finder;
    // Every 10 ms, looks for a visible QMessageBox among the top-level windows, records its
    // label's text and format, and closes it so the blocking MessageBox call returns.
    QObject::connect(&finder, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                shown = {true, label->text(), label->textFormat()};
            }
            box->done(QMessageBox::Ok);
        }
    });
    finder.start(10);
    platform::QtUserInteraction user;
    user.MessageBox(platform::TMsgDlgType::mtError, QStringLiteral("Error"), text, platform::mbOK);
    return shown;
}

bool ShownAsWritten(const ShownBox& box) {
    // Text counts as shown as written if the label is plain text, or if it is auto text that Qt
    // would not take for rich text.
    return box.format == Qt::PlainText || (box.format == Qt::AutoText && !Qt::mightBeRichText(box.text));
}

}  // namespace

TEST(MessageBoxTest, ShowsMarkupAsItIsWritten) {
    SKIP_WITHOUT_REAL_DISPLAY();
    for (const QString text : {QStringLiteral("<p>x</p>"), QStringLiteral("<img src=\"/dev/zero\">"),
                               QStringLiteral("<b>bold</b> &amp; done")}) {
        const ShownBox box = ShowRealBox(text);
        ASSERT_TRUE(box.found);
        EXPECT_EQ(box.text, text);
        EXPECT_TRUE(ShownAsWritten(box)) << text.toStdString();
    }
}

// Five megabytes of words: the box comes up, showing the start of the text.
TEST(MessageBoxTest, AVeryLongTextShowsShortened) {
    SKIP_WITHOUT_REAL_DISPLAY();
    QString text;
    while (text.size() < 5'000'000) text += QStringLiteral("converter error ");
    const ShownBox box = ShowRealBox(text);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, platform::ShownMessageText(text));
    EXPECT_LE(box.text.size(), platform::MaxShownCharacters + 1);
    EXPECT_TRUE(ShownAsWritten(box));
}
