#pragma once
// SIGTERM, SIGINT and SIGHUP, caught so that the program can end its converter
// and remove its workspace before it ends. The handler only writes the signal's
// number into a pipe; the event loop, the converter wait and the log read watch
// that pipe. SIGPIPE and SIGXFSZ, which would end the program without any
// clean-up, are ignored.
#include <optional>

namespace platform {

// Catches the three signals and ignores the two from now on. Called once, before
// the window is made.
void CatchTerminationSignals();
// The pipe's read end to watch; -1 while the signals are not caught.
int TerminationSignalDescriptor();
// The signal that arrived, taken from the pipe; nothing when none waits.
std::optional<int> TakeTerminationSignal();

}  // namespace platform
