#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/ViewForms.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TerminationSignals.h"
#include "platform/UserInteraction.h"
#include "workflow/ConverterCommandLine.h"
#include "workflow/ConverterOutputDrain.h"

namespace {

[[noreturn]] void RaiseInOutError(int error) { throw platform::EInOutError(error, platform::SystemErrorText(error)); }

// The converter's log, line by line. A line ends at a line feed; a carriage
// return is never part of a line, whether a line feed follows it or not.
class ConverterLogLines {
public:
    explicit ConverterLogLines(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) RaiseInOutError(errno);
    }
    ~ConverterLogLines() { ::close(fd_); }
    ConverterLogLines(const ConverterLogLines&) = delete;
    ConverterLogLines& operator=(const ConverterLogLines&) = delete;

    // The next line without its end; false at the end of the log.
    bool Next(std::string& line) {
        line.clear();
        bool gotAny = false;
        for (;;) {
            if (next_ == end_ && !Fill()) return gotAny;
            const char c = buffer_[next_++];
            gotAny = true;
            if (c == '\n') return true;
            if (c != '\r') line += c;
        }
    }

private:
    bool Fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) RaiseInOutError(errno);
            next_ = 0;
            end_ = std::size_t(got);
            return got > 0;
        }
    }

    int fd_;
    char buffer_[4096];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

bool TViewForm::RunConverter() {
    ShowStatus(QStringLiteral("Opening file ..."));
    // The converter object closes the pipe's read end, then its write end, on every
    // way out of here, an error from the log included.
    std::unique_ptr<platform::ChildProcess> converter;
    // A line that would not fit the converter's command-line buffer is never started.
    if (ConverterCommandLine(FProgramFolder, FDocumentFile, FWorkTiff, FWorkLog).size() <= MaxCommandLineLength)
        if (const auto arguments = ConverterArguments(FProgramFolder, FDocumentFile, FWorkTiff, FWorkLog))
            converter = platform::ChildProcess::Start(*arguments);
    if (!converter) {
        ShowStatus(QString());
        platform::ShowErrorBox(QStringLiteral("Failed to open this MDI file."));
        return false;
    }

    // No message is processed until the converter has ended. Between passes the
    // thread sleeps until output arrives or the converter ends. A termination
    // signal is the only way out of a converter that never ends: the converter is
    // killed and reaped, and the program ends as it does at close.
    std::optional<int> exitCode;
    for (;;) {
        DrainConverterOutput(*converter);
        exitCode = converter->ExitCode();
        if (exitCode) break;
        if (const auto signal = platform::TakeTerminationSignal()) {
            converter.reset();
            EndOnTerminationSignal(*signal);
        }
        converter->WaitForOutputOrExit(platform::TerminationSignalDescriptor());
    }

    if (*exitCode == 0) {
        ShowStatus(QStringLiteral("Opening file is complete."));
        return true;
    }
    ShowStatus(QString());
    QString message = ReadConverterMessage();
    if (message.isEmpty()) message = QStringLiteral("Can not open this file.");
    platform::ShowErrorBox(message);
    return false;
}

QString TViewForm::ReadConverterMessage() {
    const auto log = platform::ToPath(FWorkLog);
    if (!platform::FileExists(log)) return {};
    static const QString errorMark = QStringLiteral("temp.tiff\t");
    ConverterLogLines lines(log);
    std::string bytes;
    while (lines.Next(bytes)) {
        const QString line = QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
        const qsizetype mark = line.indexOf(errorMark);
        if (mark >= 0 && mark + errorMark.size() < line.size()) return line.mid(mark + errorMark.size());
    }
    return {};
}
