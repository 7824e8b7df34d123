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
// folder (by the name it has there, whatever its case), then "-source", the
// document path unchanged (but "./" in front of a name that starts with "-"),
// "-dest", workTiff, "-log", workLog. A Windows executable (starting with "MZ")
// is started through wine from the PATH. Nothing when it cannot be started that
// way (no wine); whyNot, when given, then says so.
std::optional<std::vector<std::string>> ConverterArguments(const QString& programFolder,
                                                           const QString& documentFile, const QString& workTiff,
                                                           const QString& workLog, std::string* whyNot = nullptr);

// True when the program folder's converter is a Windows executable, run through Wine.
bool ConverterRunsThroughWine(const QString& programFolder);
