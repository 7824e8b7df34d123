/*
 * Cuts a message at the character limit or after its last allowed line, whichever comes first.
 */
#include "platform/MessageText.h"

#include <algorithm>

namespace platform {

QString ShownMessageText(const QString& text) {
    qsizetype cut = std::min(text.size(), MaxShownCharacters);
    qsizetype lineEnd = -1;
    for (qsizetype lines = 0; lines < MaxShownLines; ++lines) {
        lineEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
        if (lineEnd < 0 || lineEnd >= cut) break;
        // The cut happens only at the 30th break and only when text follows it. So 31 lines are
        // cut before break 30, while 30 lines ending in a break stay whole.
        if (lines + 1 == MaxShownLines && lineEnd + 1 < text.size()) cut = lineEnd;
    }
    if (cut == text.size()) return text;
    if (cut > 0 && text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QChar(0x2026);
}

}  // namespace platform
