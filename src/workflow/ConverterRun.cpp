#include <optional>
#include <sstream>
#include <string>

#include "app/ViewForms.h"
#include "platform/Diagnostics.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TerminationSignals.h"
#include "platform/UserInteraction.h"
#include "workflow/ConverterCommandLine.h"
#include "workflow/ConverterLog.h"
#include "workflow/ConverterOutputDrain.h"

namespace {

// Tells, on standard error, what the converter did that the boxes cannot explain,
// and the last of what it (or Wine, which starts it) wrote to its output.
void DiagnoseConverterEnd(const std::string& what, const ConverterOutputTail& output) {
    platform::Diagnose(what);
    const std::string text = output.Text();
    if (text.empty()) {
        platform::Diagnose("the converter wrote nothing to its output");
        return;
    }
    platform::Diagnose("the last " + std::to_string(text.size()) + " bytes of its output follow");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) platform::Diagnose("converter output: " + line);
    }
}

}  // namespace

bool TViewForm::RunConverter() {
    ShowStatus(QStringLiteral("Opening file ..."));
    // The converter object closes the pipe's read end, then its write end, on every
    // way out of here, an error from the log included.
    std::unique_ptr<platform::ChildProcess> converter;
    std::string whyNot;
    // A line that would not fit the converter's command-line buffer is never started.
    const QString commandLine = ConverterCommandLine(FProgramFolder, FDocumentFile, FWorkTiff, FWorkLog);
    if (commandLine.size() > MaxCommandLineLength) {
        whyNot = "its command line would be " + std::to_string(commandLine.size()) + " characters long, more than " +
                 std::to_string(MaxCommandLineLength);
    } else if (const auto arguments = ConverterArguments(FProgramFolder, FDocumentFile, FWorkTiff, FWorkLog, &whyNot)) {
        int error = 0;
        converter = platform::ChildProcess::Start(*arguments, &error);
        if (!converter) whyNot = arguments->front() + ": " + platform::SystemErrorText(error);
    }
    if (!converter) {
        platform::Diagnose("the converter cannot be started: " + whyNot);
        ShowStatus(QString());
        platform::ShowErrorBox(QStringLiteral("Failed to open this MDI file."));
        return false;
    }

    // No message is processed until the converter has ended. Between passes the
    // thread sleeps until output arrives or the converter ends. A termination
    // signal is the only way out of a converter that never ends: the converter and
    // all it started are killed, and the program ends as it does at close.
    ConverterOutputTail output;
    std::optional<int> exitCode;
    for (;;) {
        DrainConverterOutput(*converter, &output);
        exitCode = converter->ExitCode();
        if (exitCode) break;
        if (const auto signal = platform::TakeTerminationSignal()) {
            converter.reset();
            EndOnTerminationSignal(*signal);
        }
        converter->WaitForOutputOrExit(platform::TerminationSignalDescriptor());
    }
    // What the converter wrote just before it ended.
    DrainConverterOutput(*converter, &output);
    // The run is over: what the converter started and left running is ended with
    // it, before anything reads what they may still be writing into the workspace.
    converter.reset();

    if (*exitCode == 0) {
        // Wine that cannot load the converter ends with 0 too; what it said is the only hint.
        if (!platform::FileExists(platform::ToPath(FWorkTiff)))
            DiagnoseConverterEnd("the converter ended with exit code 0 but wrote no " + FWorkTiff.toStdString(),
                                 output);
        ShowStatus(QStringLiteral("Opening file is complete."));
        return true;
    }
    ShowStatus(QString());
    QString message = ReadConverterMessage();
    if (message.isEmpty()) {
        DiagnoseConverterEnd(*exitCode < 0 ? "the converter was ended by signal " + std::to_string(-*exitCode) +
                                                 ", and its log holds no error text"
                                           : "the converter ended with exit code " + std::to_string(*exitCode) +
                                                 ", and its log holds no error text",
                             output);
        message = QStringLiteral("Can not open this file.");
    }
    platform::ShowErrorBox(message);
    return false;
}

QString TViewForm::ReadConverterMessage() {
    const auto log = platform::ToPath(FWorkLog);
    if (!platform::FileExists(log)) return {};
    // A converter run through Wine writes its log in the Windows code page Wine
    // gives the user's locale; any other converter in the locale's own encoding.
    const QByteArray encoding = ConverterRunsThroughWine(FProgramFolder) ? WineAnsiCodePage(WineLocaleName())
                                                                         : QByteArray();
    // A termination signal ends the program in the middle of the log as well, as
    // it does in the middle of the converter's run.
    return FirstConverterErrorText(log, encoding, [this] {
        if (const auto signal = platform::TakeTerminationSignal()) EndOnTerminationSignal(*signal);
    });
}
