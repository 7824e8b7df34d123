#include "platform/Diagnostics.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void Diagnose(const std::string& fact) {
    std::string line = "folvane: ";
    for (const char c : fact) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    // One write, so that lines of several programs on the terminal do not interleave.
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t put = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += std::size_t(put);
    }
}

}  // namespace platform
