/*
 * Checks that platform::Diagnose writes each fact to standard error as one line prefixed with
 * "folvane: ". In that line, control bytes become \xHH escapes, and printable text passes through
 * unchanged, including well-formed UTF-8 and lone 8-bit letters. Each case gets its own
 * StandardErrorCapture, so the captured lines belong to that case alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Diagnostics.h"
#include "support/StandardErrorCapture.h"

using namespace std::string_literals;

// What reaches the terminal can neither steer it nor break the line: every
// control character but the tab shows as \xHH.
TEST(DiagnosticsTest, ControlCharactersAreShownEscaped) {
    // Fact and Shown are std::string rather than const char*, so the NUL case keeps its embedded
    // zero byte through the s literal suffix.
    const struct {
        const char* Name;
        std::string Fact;
        std::string Shown;
    } cases[] = {
        {"plain text", "converter output: wine: started", "converter output: wine: started"},
        {"tab", "a\tb", "a\tb"},
        {"window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clipboard", "\x1b]52;c;aGk=\x1b\\", "\\x1b]52;c;aGk=\\x1b\\"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"line breaks", "one\ntwo\r\n", "one\\x0atwo\\x0d\\x0a"},
        {"NUL and DEL", "a\0b\x7f"s, "a\\x00b\\x7f"},
        {"8-bit CSI byte", "\x9b" "2J", "\\x9b2J"},
        {"C1 bytes", "\x80\x85\x9f", "\\x80\\x85\\x9f"},
        {"CSI as UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        {"NEL as UTF-8", "a\xc2\x85z", "a\\xc2\\x85z"},
        {"UTF-8 letters", "besch\xc3\xa4" "digt \xe2\x82\xac \xc2\xa0 \xf0\x9d\x84\x9e",
         "besch\xc3\xa4" "digt \xe2\x82\xac \xc2\xa0 \xf0\x9d\x84\x9e"},
        {"8-bit letter", "besch\xe4" "digt", "besch\xe4" "digt"},
        {"overlong form", "\xc0\x9b", "\xc0\\x9b"},
        {"cut character", "\xe2\x82", "\xe2\\x82"},
    };
    for (const auto& c : cases) {
        StandardErrorCapture standardError;
        platform::Diagnose(c.Fact);
        // The expected value is a single-element vector, so an escaped line break must not split
        // the output into several lines.
        EXPECT_EQ(standardError.Lines(), std::vector<std::string>{"folvane: " + c.Shown}) << c.Name;
    }
}
