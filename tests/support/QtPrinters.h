#pragma once
// Lets GoogleTest print Qt strings readably.
#include <ostream>

#include <QString>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
