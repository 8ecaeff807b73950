// command_line_test.cpp: the silent switch and the payload redirection, case
// by case: what the line becomes, the shift, the archive path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/unit/launcher/launcher_test.h"

namespace launcher_test {
namespace {

// Runs raw command lines through the silent switch and then the payload redirection, both on one
// writable buffer, and compares what the two calls leave: the silent flag, the shift, the line cut
// for the library and the archive path. A DEL byte, defined here, ends the library's part; behind
// it come a decimal shift, one space and the path.
const std::string kDel = "\x7f";
const std::string kOwnPath = "C:\\own\\setup.exe";

struct CommandLineCase {
    const char *description;
    std::string line;
    uint32_t silent;
    RedirectResult result;
    uint32_t shift;
    std::string lineAfter;  // what the library receives
    std::string modulePath; // the archive path afterwards
};

// gtest prints a failing parameter with this operator, so the report shows the description instead
// of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const CommandLineCase &c) { return out << c.description; }

class CommandLineTest : public LauncherFixture, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, SwitchAndRedirection) {
    const CommandLineCase &c = GetParam();
    // Both functions get a writable copy, since a redirection ends the line at the DEL and thereby
    // changes it.
    std::vector<char> line(c.line.begin(), c.line.end());
    line.push_back('\0');
    char modulePath[kPathSize];
    std::strcpy(modulePath, kOwnPath.c_str());
    // A line without a redirection is expected to give 0, so this filler exposes a call that does
    // not store the shift.
    uint32_t shift = 0xDEADBEEF;

    ApplySilentSwitch(line.data());
    const RedirectResult result = ApplyPayloadRedirection(line.data(), modulePath, &shift);

    EXPECT_EQ(installContext.silent, c.silent);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shift, c.shift);
    EXPECT_EQ(std::string(line.data()), c.lineAfter);
    // After an invalid redirection the path is left unchecked; the empty text in those rows has no
    // meaning.
    if (c.result != kRedirectionInvalid) {
        EXPECT_EQ(std::string(modulePath), c.modulePath);
    }
}

const std::string kLongName(255, 'a'); // with its zero, exactly fills modulePath

// The shift grows as shift * 10 + (character - 48) in 32 bits, with the character signed: 1a gives
// 10 + 49 = 59, -1 gives -30 + 1 = -29, and 4294967297 wraps to 1. The first DEL counts and one
// space is consumed, so later ones belong to the path. A missing space or an overlong path is
// invalid, yet the line is still cut and a shift such as 123 stored.
INSTANTIATE_TEST_SUITE_P(
    Launcher, CommandLineTest,
    ::testing::Values(
        // The silent switch: the first two characters only.
        CommandLineCase{"slash S", "/S", 1, kNoRedirection, 0, "/S", kOwnPath},
        CommandLineCase{"slash s", "/s", 1, kNoRedirection, 0, "/s", kOwnPath},
        CommandLineCase{"slash S and letters", "/SILENT", 1, kNoRedirection, 0, "/SILENT", kOwnPath},
        CommandLineCase{"slash s and words", "/sx /D=C:\\", 1, kNoRedirection, 0, "/sx /D=C:\\", kOwnPath},
        CommandLineCase{"space first", " /S", 0, kNoRedirection, 0, " /S", kOwnPath},
        CommandLineCase{"minus S", "-S", 0, kNoRedirection, 0, "-S", kOwnPath},
        CommandLineCase{"slash alone", "/", 0, kNoRedirection, 0, "/", kOwnPath},
        CommandLineCase{"switch later in the line", "x /S", 0, kNoRedirection, 0, "x /S", kOwnPath},
        CommandLineCase{"empty line", "", 0, kNoRedirection, 0, "", kOwnPath},
        // Redirection.
        CommandLineCase{"no DEL", "/D=C:\\Program Files\\x", 0, kNoRedirection, 0, "/D=C:\\Program Files\\x",
                        kOwnPath},
        CommandLineCase{"silent, shift 1024, path", "/s" + kDel + "1024 C:\\t\\data.bin", 1, kRedirected,
                        1024, "/s", "C:\\t\\data.bin"},
        CommandLineCase{"DEL then space: shift 0", kDel + " C:\\x y", 0, kRedirected, 0, "", "C:\\x y"},
        CommandLineCase{"no digit check: 1a is 59", kDel + "1a p", 0, kRedirected, 59, "", "p"},
        CommandLineCase{"two spaces: the path begins with one", kDel + "12  p", 0, kRedirected, 12, "", " p"},
        CommandLineCase{"the rest is verbatim", "a" + kDel + "7 \"q r\" " + kDel + "9", 0, kRedirected, 7,
                        "a", "\"q r\" " + kDel + "9"},
        CommandLineCase{"wraps at 2^32", kDel + "4294967297 p", 0, kRedirected, 1, "", "p"},
        CommandLineCase{"a minus sign counts -3", kDel + "-1 p", 0, kRedirected,
                        static_cast<uint32_t>(-3 * 10 + 1), "", "p"},
        CommandLineCase{"a byte above 127 is negative", kDel + "\xff p", 0, kRedirected,
                        static_cast<uint32_t>(-1 - 48), "", "p"},
        CommandLineCase{"empty path", kDel + "5 ", 0, kRedirected, 5, "", ""},
        CommandLineCase{"path that just fits", kDel + "0 " + kLongName, 0, kRedirected, 0, "", kLongName},
        // Sound treatment of what cannot be a redirection.
        CommandLineCase{"path one too long", kDel + "0 " + kLongName + "b", 0, kRedirectionInvalid, 0, "",
                        ""},
        CommandLineCase{"number without a space", "/S" + kDel + "123", 1, kRedirectionInvalid, 123, "/S", ""},
        CommandLineCase{"DEL at the end", "x" + kDel, 0, kRedirectionInvalid, 0, "x", ""}));

} // namespace
} // namespace launcher_test
