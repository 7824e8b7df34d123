#include "platform/Diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

// The length of the well-formed UTF-8 character that starts at text[at]: no
// overlong form, no surrogate, nothing above U+10FFFF. 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i, low = 0x80, high = 0xBF)
        if (byte(i) < low || byte(i) > high) return 0;
    return length;
}

bool IsControl(const std::string& text, std::size_t at, std::size_t length) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (length == 0) return lead < 0xA0;  // a byte of its own, 0x80 to 0x9F
    if (length == 1) return (lead < 0x20 && lead != '\t') || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

void Diagnose(const std::string& fact) {
    std::string line = "folvane: ";
    for (std::size_t at = 0; at < fact.size();) {
        const std::size_t length = Utf8Length(fact, at);
        const std::size_t next = at + (length ? length : 1);
        if (IsControl(fact, at, length)) {
            for (; at < next; ++at) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(fact[at]));
                line += escaped;
            }
        } else {
            line.append(fact, at, next - at);
            at = next;
        }
    }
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
