#pragma once
#include <QStringList>

// Makes the application's command line the program name followed by arguments.
void SetCommandLineArguments(const QStringList& arguments);
