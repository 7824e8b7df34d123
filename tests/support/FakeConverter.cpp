// Stand-in for the outside converter: speaks its command line
//   MDI2TIF.EXE -source <document> -dest <tiff> -log <log>
// A TIFF source is copied to the -dest path (exit code 0). A recipe source, a
// text whose first line is "FOLVANE-RECIPE", is carried out line by line:
//   pid-to <file>     write its process number there
//   args-to <file>    write the arguments after the program name there, one a line
//   spawn <file>      start a child that keeps writing new files into the -dest
//                     folder until it is killed; its process number goes to file
//   log <text>        append text to the -log file; \t \r \n \\ and \xHH are escapes
//   stdout <n>        write n bytes to standard output
//   stderr <n>        write n bytes to standard error
//   say <text>        write text to standard error, escapes as for log
//   sleep <ms>        sleep
//   dest-from <file>  copy file to the -dest path
//   signal <n>        die by signal n
//   exit <n>          end with exit code n (the end of the recipe ends with 0)
// Any other source fails the way the converter does: an error line in the log
// and exit code 2.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWhole(const std::string& path, const std::string& bytes, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    return out.write(bytes.data(), std::streamsize(bytes.size())) && out.flush();
}

void WriteBytes(int fd, std::size_t count, char fill) {
    const std::string block(65536, fill);
    while (count > 0) {
        const ssize_t put = ::write(fd, block.data(), std::min(count, block.size()));
        if (put < 0) return;
        count -= std::size_t(put);
    }
}

std::string Unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 't') bytes += '\t';
        else if (kind == 'r') bytes += '\r';
        else if (kind == 'n') bytes += '\n';
        else if (kind == 'x' && i + 2 < text.size()) {
            bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else bytes += kind;
    }
    return bytes;
}

bool IsTiff(const std::string& bytes) {
    const std::string head = bytes.substr(0, 4);
    return head == std::string("II*\0", 4) || head == std::string("MM\0*", 4);
}

[[noreturn]] void KeepWritingInto(const std::string& folder) {
    for (unsigned long n = 0;; ++n) {
        WriteWhole(folder + "spawned-" + std::to_string(n), "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int Fail(const std::string& dest, const std::string& log, const std::string& message) {
    WriteWhole(log, dest + "\t" + message + "\r\n");
    return 2;
}

int RunRecipe(const std::string& recipe, const std::map<std::string, std::string>& switches, int argc, char** argv) {
    const std::string& dest = switches.at("-dest");
    const std::string& log = switches.at("-log");
    std::istringstream lines(recipe);
    std::string line;
    std::getline(lines, line);  // the recipe's own first line
    bool logStarted = false;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (command == "pid-to") {
            WriteWhole(value, std::to_string(::getpid()));
        } else if (command == "args-to") {
            std::string arguments;
            for (int i = 1; i < argc; ++i) arguments += std::string(argv[i]) + "\n";
            WriteWhole(value, arguments);
        } else if (command == "spawn") {
            const pid_t child = ::fork();
            if (child == 0) KeepWritingInto(dest.substr(0, dest.rfind('/') + 1));
            WriteWhole(value, std::to_string(child));
        } else if (command == "log") {
            WriteWhole(log, Unescape(value), logStarted);
            logStarted = true;
        } else if (command == "stdout") {
            WriteBytes(STDOUT_FILENO, std::stoul(value), 'o');
        } else if (command == "stderr") {
            WriteBytes(STDERR_FILENO, std::stoul(value), 'e');
        } else if (command == "say") {
            const std::string text = Unescape(value);
            if (::write(STDERR_FILENO, text.data(), text.size()) < 0) return 1;
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        } else if (command == "dest-from") {
            const auto bytes = ReadWhole(value);
            if (!bytes || !WriteWhole(dest, *bytes)) return Fail(dest, log, "Cannot write the TIFF file.");
        } else if (command == "signal") {
            const int signalNumber = std::stoi(value);
            ::signal(signalNumber, SIG_DFL);
            ::raise(signalNumber);
            return 128 + signalNumber;
        } else if (command == "exit") {
            return std::stoi(value);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> switches;
    for (int i = 1; i + 1 < argc; i += 2) switches[argv[i]] = argv[i + 1];
    if (!switches.count("-source") || !switches.count("-dest") || !switches.count("-log")) {
        std::fprintf(stderr, "usage: MDI2TIF.EXE -source <document> -dest <tiff> -log <log>\n");
        return 1;
    }
    const std::string& dest = switches["-dest"];
    const std::string& log = switches["-log"];
    const auto source = ReadWhole(switches["-source"]);
    if (!source) return Fail(dest, log, "Cannot open the document.");
    if (IsTiff(*source)) return WriteWhole(dest, *source) ? 0 : Fail(dest, log, "Cannot write the TIFF file.");
    if (source->rfind("FOLVANE-RECIPE\n", 0) == 0) return RunRecipe(*source, switches, argc, argv);
    return Fail(dest, log, "The document is not in a format the converter reads.");
}
