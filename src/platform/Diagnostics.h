#pragma once
// Facts for whoever runs the program from a terminal, on standard error: why the
// converter could not be used, where the message boxes can only say that it
// could not.
#include <string>

namespace platform {

// Writes one line, "folvane: " and the fact. A fact carries text from outside
// (the converter's output, file names), and a terminal acts on the control
// characters in it: each one but the tab is written as \xHH, one for each of its
// bytes. C1 controls are caught both as UTF-8 (U+0080 to U+009F) and as single
// bytes 0x80 to 0x9F that are no part of a UTF-8 character, since a terminal
// reads them either way. So every line on standard error stands for one fact.
void Diagnose(const std::string& fact);

}  // namespace platform
