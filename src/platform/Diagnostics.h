#pragma once
// Facts for whoever runs the program from a terminal, on standard error: why the
// converter could not be used, where the message boxes can only say that it
// could not.
#include <string>

namespace platform {

// Writes one line, "folvane: " and the fact. Line breaks inside the fact are
// written as blanks, so that every line on standard error stands for one fact.
void Diagnose(const std::string& fact);

}  // namespace platform
