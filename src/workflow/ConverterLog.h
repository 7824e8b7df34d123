#pragma once
// Reading the converter's log: its error lines and the code page it is written in.
#include <filesystem>
#include <functional>
#include <string>

#include <QByteArray>
#include <QString>

#include "platform/MessageText.h"

// How much of an error text is kept: more than a message box shows of it, so that
// the box shows the same as for the whole text.
inline constexpr qsizetype KeptErrorTextLength = 2 * platform::MaxShownCharacters;

// The error text of the first error line of the log whose error text is not
// empty, else the empty string. An error line holds "temp.tiff" followed by a
// tab; its error text is the rest of the line, unchanged. Lines end at a line
// feed; carriage returns are left out. Each line is decoded from encoding (a
// name Qt's string decoders know; empty for the locale's 8-bit encoding), on
// its own: one that ends inside a character ends in a replacement character
// (U+FFFD), so its text is not empty.
//
// The log is read in pieces, and a line is held only from its error mark on, so
// that a log of any size, lines of any length included, is read in a small,
// fixed amount of memory: of the error text only its first KeptErrorTextLength
// characters are kept, and the rest of its line is read past.
//
// betweenReads, when given, runs before each piece is read: a log can be large
// enough to take minutes, and the caller may have to end the read (by raising
// or by ending the program).
//
// Raises the run-time I/O error when the log cannot be opened or read.
QString FirstConverterErrorText(const std::filesystem::path& log, const QByteArray& encoding,
                                const std::function<void()>& betweenReads = {});

// The locale name Wine takes its Windows locale from: the locale in effect for
// character types, or, when that is the plain "C" locale (also because the one
// asked for is not installed), LC_ALL as it is set.
std::string WineLocaleName();

// The Windows ANSI code page that Wine uses for the locale localeName
// ("de_DE.UTF-8", "sr_RS@latin", "C"), as a name Qt's string decoders know:
// "windows-1252" for Western languages and for any locale Wine does not know,
// "windows-1250", "windows-1251", ... for the others, "UTF-8" for the locales
// that Windows gives no 8-bit code page.
QByteArray WineAnsiCodePage(const std::string& localeName);
