#include "workflow/ConverterLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <QStringDecoder>

#include "platform/Errors.h"

namespace {

[[noreturn]] void RaiseInOutError(int error) { throw platform::EInOutError(error, platform::SystemErrorText(error)); }

// How much of the log is read at a time.
constexpr std::size_t ReadChunk = 64 * 1024;

class LogFile {
public:
    explicit LogFile(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) RaiseInOutError(errno);
    }
    ~LogFile() { ::close(fd_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The next bytes of the log; 0 at its end.
    std::size_t Read(char* buffer, std::size_t size) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0) return std::size_t(got);
            if (errno != EINTR) RaiseInOutError(errno);
        }
    }

private:
    int fd_;
};

const QString& ErrorMark() {
    static const QString mark = QStringLiteral("temp.tiff\t");
    return mark;
}

// Looks for the error mark in one line as its pieces arrive and, after the mark,
// gathers the line's error text as far as it is kept. It decodes each piece into
// one buffer that is made once; before the mark that buffer also holds the few
// characters of a mark split between two pieces.
class ErrorLineScanner {
public:
    explicit ErrorLineScanner(const QByteArray& encoding)
        : decoder_(encoding.isEmpty() ? QStringDecoder(QStringDecoder::System) : QStringDecoder(encoding.constData())),
          window_(std::size_t(ErrorMark().size()) + std::size_t(decoder_.requiredSpace(qsizetype(ReadChunk)))) {}

    // Bytes of the line, at most ReadChunk of them.
    void Add(const char* bytes, std::size_t size) {
        const QByteArrayView piece(bytes, qsizetype(size));
        if (marked_) {
            if (errorText_.size() < KeptErrorTextLength)
                Keep(QStringView(window_.data(), decoder_.appendToBuffer(window_.data(), piece)));
            return;
        }
        QChar* const end = decoder_.appendToBuffer(window_.data() + carried_, piece);
        const QStringView text(window_.data(), end);
        const qsizetype mark = text.indexOf(ErrorMark());
        if (mark >= 0) {
            marked_ = true;
            Keep(text.mid(mark + ErrorMark().size()));
            return;
        }
        // Keep what may be the start of a mark that the next piece completes.
        carried_ = std::size_t(std::min(text.size(), ErrorMark().size() - 1));
        std::copy(end - carried_, end, window_.data());
    }

    // The error text of the line just ended (empty when it has none); ready for the next line.
    QString EndLine() {
        // A line that ends inside a character ends with a replacement character, as
        // when it is decoded whole. Decoders keep the start of a character back
        // until they see what follows, and not every one says so (ICU's do not):
        // the line feed that ends the line, decoded too, brings out whatever was
        // kept back, and whatever comes out besides the line feed itself shows
        // that the line ended inside a character.
        const QString lineEnd = decoder_.decode(QByteArrayView("\n", 1));
        const bool insideACharacter = lineEnd != QLatin1String("\n");
        if (marked_ && errorText_.size() < KeptErrorTextLength && insideACharacter)
            errorText_ += QChar(QChar::ReplacementCharacter);
        decoder_.resetState();
        QString text = marked_ ? std::move(errorText_) : QString();
        errorText_ = QString();
        carried_ = 0;
        marked_ = false;
        return text;
    }

private:
    void Keep(QStringView text) { errorText_ += text.left(KeptErrorTextLength - errorText_.size()); }

    QStringDecoder decoder_;
    std::vector<QChar> window_;
    std::size_t carried_ = 0;
    QString errorText_;
    bool marked_ = false;
};

}  // namespace

QString FirstConverterErrorText(const std::filesystem::path& log, const QByteArray& encoding,
                                const std::function<void()>& betweenReads) {
    LogFile file(log);
    ErrorLineScanner scanner(encoding);
    const auto chunk = std::make_unique_for_overwrite<char[]>(ReadChunk);
    bool lineOpen = false;
    for (;;) {
        if (betweenReads) betweenReads();
        const std::size_t got = file.Read(chunk.get(), ReadChunk);
        if (got == 0) break;
        const char* next = chunk.get();
        const char* const end = next + got;
        while (next < end) {
            const char* const lineFeed = static_cast<const char*>(std::memchr(next, '\n', std::size_t(end - next)));
            const char* const lineEnd = lineFeed ? lineFeed : end;
            // Carriage returns are never part of a line: the bytes between them go on.
            while (next < lineEnd) {
                const char* cr = static_cast<const char*>(std::memchr(next, '\r', std::size_t(lineEnd - next)));
                if (!cr) cr = lineEnd;
                scanner.Add(next, std::size_t(cr - next));
                next = cr == lineEnd ? lineEnd : cr + 1;
            }
            lineOpen = true;
            if (lineFeed) {
                next = lineFeed + 1;
                lineOpen = false;
                QString text = scanner.EndLine();
                if (!text.isEmpty()) return text;
            }
        }
    }
    return lineOpen ? scanner.EndLine() : QString();
}

std::string WineLocaleName() {
    const char* characterTypes = std::setlocale(LC_CTYPE, nullptr);
    if (characterTypes && *characterTypes && std::strcmp(characterTypes, "C") != 0) return characterTypes;
    const char* all = std::getenv("LC_ALL");
    return all && *all ? all : "C";
}

QByteArray WineAnsiCodePage(const std::string& localeName) {
    // A locale name is language[_country][.charset][@modifier].
    const std::size_t languageEnd = localeName.find_first_of("_.@");
    const std::string language = localeName.substr(0, languageEnd);
    std::string country;
    if (languageEnd != std::string::npos && localeName[languageEnd] == '_')
        country = localeName.substr(languageEnd + 1, localeName.find_first_of(".@", languageEnd) - languageEnd - 1);
    const std::size_t at = localeName.find('@');
    const std::string modifier = at == std::string::npos ? std::string() : localeName.substr(at + 1);

    if (language == "zh") return country == "TW" || country == "HK" || country == "MO" ? "windows-950" : "windows-936";
    // Wine knows Serbian by its script: Latin when the modifier says so, else as no locale of its own.
    if (language == "sr") return modifier == "latin" ? "windows-1250" : "windows-1252";
    static const std::map<std::string, QByteArray> codePages = {
        {"th", "windows-874"},    {"ja", "windows-932"},    {"ko", "windows-949"},    {"cs", "windows-1250"},
        {"hu", "windows-1250"},   {"pl", "windows-1250"},   {"ro", "windows-1250"},   {"hr", "windows-1250"},
        {"sk", "windows-1250"},   {"sl", "windows-1250"},   {"sq", "windows-1250"},   {"tk", "windows-1250"},
        {"ru", "windows-1251"},   {"uk", "windows-1251"},   {"be", "windows-1251"},   {"bg", "windows-1251"},
        {"mk", "windows-1251"},   {"mn", "windows-1251"},   {"ky", "windows-1251"},   {"tt", "windows-1251"},
        {"tg", "windows-1251"},   {"ba", "windows-1251"},   {"el", "windows-1253"},   {"tr", "windows-1254"},
        {"he", "windows-1255"},   {"ar", "windows-1256"},   {"fa", "windows-1256"},   {"ur", "windows-1256"},
        {"ug", "windows-1256"},   {"et", "windows-1257"},   {"lv", "windows-1257"},   {"lt", "windows-1257"},
        {"vi", "windows-1258"},   {"hi", "UTF-8"},          {"bn", "UTF-8"},          {"ta", "UTF-8"},
        {"te", "UTF-8"},          {"ml", "UTF-8"},          {"kn", "UTF-8"},          {"gu", "UTF-8"},
        {"pa", "UTF-8"},          {"mr", "UTF-8"},          {"ne", "UTF-8"},          {"si", "UTF-8"},
        {"km", "UTF-8"},          {"lo", "UTF-8"},          {"am", "UTF-8"},          {"ps", "UTF-8"},
        {"ka", "UTF-8"},          {"hy", "UTF-8"},          {"kk", "UTF-8"},
    };
    const auto found = codePages.find(language);
    return found == codePages.end() ? QByteArray("windows-1252") : found->second;
}
