#pragma once
// How much of a message a message box shows. A converter's error text can be megabytes
// long; laying that out would keep the box from appearing at all, and no one reads it
// in a box anyway.
#include <QString>

namespace platform {

inline constexpr qsizetype MaxShownCharacters = 2000;
inline constexpr qsizetype MaxShownLines = 30;

// The text as a message box shows it: unchanged when it is at most MaxShownCharacters
// long and has at most MaxShownLines lines; otherwise its start up to whichever limit
// comes first, followed by "…" (U+2026) to mark the cut. A character made of two
// UTF-16 code units is never split.
QString ShownMessageText(const QString& text);

}  // namespace platform
