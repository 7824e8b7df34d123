#include "workflow/ConverterCommandLine.h"

#include <fstream>

#include "platform/Files.h"
#include "platform/Process.h"

namespace {

const QString ConverterName = QStringLiteral("MDI2TIF.EXE");

bool IsWindowsExecutable(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

std::string Argument(const QString& text) { return platform::ToPath(text).string(); }

}  // namespace

QString ConverterCommandLine(const QString& programFolder, const QString& documentFile, const QString& workTiff,
                             const QString& workLog) {
    const QChar quote = QLatin1Char('"');
    return quote + programFolder + ConverterName + QStringLiteral("\" -source \"") + documentFile +
           QStringLiteral("\" -dest \"") + workTiff + QStringLiteral("\" -log \"") + workLog + quote;
}

std::optional<std::vector<std::string>> ConverterArguments(const QString& programFolder,
                                                           const QString& documentFile, const QString& workTiff,
                                                           const QString& workLog) {
    const std::string converter = Argument(programFolder + ConverterName);
    std::vector<std::string> arguments = {converter,      "-source",         Argument(documentFile), "-dest",
                                          Argument(workTiff), "-log", Argument(workLog)};
    if (IsWindowsExecutable(converter)) {
        const std::filesystem::path wine = platform::FindProgramOnPath("wine");
        if (wine.empty()) return std::nullopt;
        arguments.insert(arguments.begin(), wine.string());
    }
    return arguments;
}
