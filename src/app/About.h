#pragma once
#include <QString>

// The about text: eight lines joined by CR LF, without a break after the last.
QString AboutText();
