/*
 * Gives the program's arguments without its own name, or the list a test set in their place, which
 * then holds for the rest of the process.
 */
#include "platform/CommandLine.h"

#include <optional>

#include <QCoreApplication>

namespace platform {

namespace {
std::optional<QStringList>& Override() {
    static std::optional<QStringList> arguments;
    return arguments;
}
}  // namespace

QStringList CommandLineArguments() {
    if (Override()) return *Override();
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    return arguments;
}

void SetCommandLineForTesting(const QStringList& arguments) { Override() = arguments; }

}  // namespace platform
