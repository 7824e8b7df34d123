#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

}  // namespace

void CatchTerminationSignals() {
    if (signalPipe[0] >= 0) return;
    // By default these two end the program, without its clean-up, on a write into
    // a pipe whose reader has left or past the file-size limit. Ignored, that
    // write fails with EPIPE or EFBIG and is reported like any other that fails.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : {SIGPIPE, SIGXFSZ}) ::sigaction(signal, &ignore, nullptr);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

int TerminationSignalDescriptor() { return signalPipe[0]; }

std::optional<int> TakeTerminationSignal() {
    if (signalPipe[0] < 0) return std::nullopt;
    unsigned char number = 0;
    ssize_t got;
    do {
        got = ::read(signalPipe[0], &number, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) return std::nullopt;
    return int(number);
}

}  // namespace platform
