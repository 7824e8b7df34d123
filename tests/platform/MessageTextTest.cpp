/*
 * Tests ShownMessageText, which passes texts within MaxShownCharacters and MaxShownLines through
 * unchanged and otherwise keeps only their start followed by a cut mark.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/MessageText.h"
#include "support/QtPrinters.h"

using platform::MaxShownCharacters;
using platform::MaxShownLines;
using platform::ShownMessageText;

namespace {
// U+2026, the single-character horizontal ellipsis appended where a text was cut.
const QString Cut(QChar(0x2026));

QString Lines(int count, const QString& ending = "\n") {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QString("line %1").arg(i);
    return lines.join(ending);
}
}  // namespace

TEST(MessageTextTest, TextsWithinTheLimitsShowUnchanged) {
    // The limits are inclusive: exactly MaxShownCharacters characters or MaxShownLines lines stay
    // uncut, even with a final break or CRLF endings.
    const QString cases[] = {
        "", "  Damaged document\t(code 7)", "<p>x</p>", QString(MaxShownCharacters, 'a'),
        Lines(MaxShownLines), Lines(MaxShownLines) + "\n", Lines(MaxShownLines, "\r\n"),
    };
    for (const QString& text : cases) EXPECT_EQ(ShownMessageText(text), text) << text.left(40).toStdString();
}

TEST(MessageTextTest, ALongTextShowsItsStartAndTheMark) {
    const QString oneOver(MaxShownCharacters + 1, 'b');
    EXPECT_EQ(ShownMessageText(oneOver), QString(MaxShownCharacters, 'b') + Cut);

    QString words;
    while (words.size() < 5'000'000) words += QStringLiteral("error word ");
    const QString shown = ShownMessageText(words);
    // Even a text of millions of characters is cut to exactly its first MaxShownCharacters.
    EXPECT_EQ(shown, words.left(MaxShownCharacters) + Cut);
}

TEST(MessageTextTest, ManyLinesShowTheFirstOnesAndTheMark) {
    EXPECT_EQ(ShownMessageText(Lines(MaxShownLines + 1)), Lines(MaxShownLines) + Cut);
    // A text of only breaks keeps MaxShownLines - 1 break characters, which make MaxShownLines
    // empty lines before the mark.
    EXPECT_EQ(ShownMessageText(QString(100'000, '\n')), QString(MaxShownLines - 1, '\n') + Cut);
}

TEST(MessageTextTest, ACharacterOfTwoCodeUnitsIsNeverSplit) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // two UTF-16 code units
    const QString text = QString(MaxShownCharacters - 1, 'c') + clef + "tail";
    // The clef would start at index MaxShownCharacters - 1 and end past the limit, so it is
    // dropped whole rather than leaving a lone surrogate.
    EXPECT_EQ(ShownMessageText(text), QString(MaxShownCharacters - 1, 'c') + Cut);
}
