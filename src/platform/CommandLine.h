#pragma once
#include <QStringList>

namespace platform {

// The arguments after the program name, once Qt has taken its own options.
QStringList CommandLineArguments();
// Tests set the arguments instead of the process's own.
void SetCommandLineForTesting(const QStringList& arguments);

}  // namespace platform
