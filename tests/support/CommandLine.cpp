#include "support/CommandLine.h"

#include "platform/CommandLine.h"

void SetCommandLineArguments(const QStringList& arguments) { platform::SetCommandLineForTesting(arguments); }
