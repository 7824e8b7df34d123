#pragma once
// How the converter is called.
#include <optional>
#include <string>
#include <vector>

#include <QString>

// The longest command line the converter is started with, in UTF-16 code units.
inline constexpr int MaxCommandLineLength = 512;

// The converter's command line as one text: the four paths in double quotes, the
// three switches between them. Its length decides whether the converter may be
// started; the converter itself gets ConverterArguments.
QString ConverterCommandLine(const QString& programFolder, const QString& documentFile, const QString& workTiff,
                             const QString& workLog);

// The argument vector that starts the converter: MDI2TIF.EXE of the program
// folder, then "-source", the document path unchanged, "-dest", workTiff, "-log",
// workLog. A Windows executable (starting with "MZ") is started through wine
// from the PATH. Nothing when it cannot be started that way (no wine).
std::optional<std::vector<std::string>> ConverterArguments(const QString& programFolder,
                                                           const QString& documentFile, const QString& workTiff,
                                                           const QString& workLog);
