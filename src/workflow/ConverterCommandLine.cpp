/*
 * Builds the converter's invocation in two forms. A quoted one-line text is used only to measure
 * its length against MaxCommandLineLength. An argument vector is what actually gets started. The
 * converter is found under its name in any case, and wine from the PATH is put in front when the
 * file begins with "MZ".
 */
#include "workflow/ConverterCommandLine.h"

#include <fstream>

#include "platform/Files.h"
#include "platform/Process.h"
#include "workflow/ConverterCheck.h"

namespace {

const QString ConverterName = QStringLiteral("MDI2TIF.EXE");

bool IsWindowsExecutable(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    // A file that cannot be opened or holds fewer than two bytes fails the read, so it counts as
    // not a Windows executable and is started directly.
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

std::string Argument(const QString& text) { return platform::ToPath(text).string(); }

// A document name starting with "-" would read as one of the converter's
// switches; "./" in front names the same file.
std::string DocumentArgument(const QString& documentFile) {
    const std::string document = Argument(documentFile);
    // For example "-a.mdi" becomes "./-a.mdi", the same file relative to the current folder.
    return document.starts_with('-') ? "./" + document : document;
}

}  // namespace

QString ConverterCommandLine(const QString& programFolder, const QString& documentFile, const QString& workTiff,
                             const QString& workLog) {
    const QChar quote = QLatin1Char('"');
    return quote + programFolder + ConverterName + QStringLiteral("\" -source \"") + documentFile +
           QStringLiteral("\" -dest \"") + workTiff + QStringLiteral("\" -log \"") + workLog + quote;
}

bool ConverterRunsThroughWine(const QString& programFolder) {
    return IsWindowsExecutable(FindConverterFile(programFolder, "MDI2TIF.EXE"));
}

std::optional<std::vector<std::string>> ConverterArguments(const QString& programFolder,
                                                           const QString& documentFile, const QString& workTiff,
                                                           const QString& workLog, std::string* whyNot) {
    const std::string converter = FindConverterFile(programFolder, "MDI2TIF.EXE").string();
    std::vector<std::string> arguments = {converter,      "-source",         DocumentArgument(documentFile),
                                          "-dest",        Argument(workTiff), "-log",
                                          Argument(workLog)};
    // The test uses the resolved converter path, so it is the same file that is started.
    if (IsWindowsExecutable(converter)) {
        const std::filesystem::path wine = platform::FindProgramOnPath("wine");
        if (wine.empty()) {
            if (whyNot) *whyNot = converter + " is a Windows program, and there is no wine on the PATH to run it";
            return std::nullopt;
        }
        // Wine goes first so that the converter path becomes wine's first argument, followed by
        // the converter's switches.
        arguments.insert(arguments.begin(), wine.string());
    }
    return arguments;
}
