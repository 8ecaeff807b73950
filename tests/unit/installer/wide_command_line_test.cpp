// wide_command_line_test.cpp: the standard installer reads /D= and /LOG=
// from the wide command line where Windows has one (SystemWideCommandLine),
// not from the launcher's ANSI line, in which a character the code page
// lacks has become "?". Runs of the installer's logic against the seam's
// fake, whose wide line a test sets; without one (Windows 9x) the
// launcher's line is read as before.
#include <gtest/gtest.h>

#include <string>

#include "installer/install_status.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/installer/installer_fixture.h"

namespace {

using installertest::TestSetup;

struct WideCase {
    const char *name;
    const char *folder; // UTF-8: the destination as typed
    const char *ansi;   // the same as the ANSI code page 1252 gives it
};

const WideCase kWideCases[] = {
    {"Latin", "C:\\Programs\\Caf\xC3\xA9", "C:\\Programs\\Caf\xE9"},
    {"Cyrillic", "C:\\Programs\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0",
     "C:\\Programs\\?????????"},
    {"Japanese", "C:\\Programs\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "C:\\Programs\\???"},
};

class WideCommandLine : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideCommandLine, DestinationAndLogArriveAsTyped) {
    FakeReset();
    FakeAddFolder("C:\\Programs");
    installertest::PlaceProgram();
    TestSetup setup({{"readme.txt", "the readme"}}, "C:\\Default", "");
    const std::string folder = GetParam().folder;
    FakeSetWideCommandLine("/S /LOG=" + folder + ".log /D=" + folder);
    ASSERT_EQ(setup.Run(std::string("/S /LOG=") + GetParam().ansi + ".log /D=" + GetParam().ansi),
              kExitInstalled);
    std::string data;
    EXPECT_TRUE(FakeReadFile(folder + "\\readme.txt", &data));
    EXPECT_TRUE(FakeReadFile(folder + ".log", &data));
    EXPECT_NE(data.find("destination " + folder + "\r\n"), std::string::npos) << data;
    EXPECT_FALSE(SystemExists(std::string(GetParam().ansi) + "\\readme.txt"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, WideCommandLine, ::testing::ValuesIn(kWideCases), testcommon::CaseName());

TEST(WithoutAWideLine, TheLaunchersLineIsRead) {
    FakeReset();
    FakeAddFolder("C:\\Programs");
    installertest::PlaceProgram();
    TestSetup setup({{"readme.txt", "the readme"}}, "C:\\Default", "");
    ASSERT_EQ(setup.Run("/S /D=C:\\Programs\\Plain"), kExitInstalled);
    std::string data;
    EXPECT_TRUE(FakeReadFile("C:\\Programs\\Plain\\readme.txt", &data));
}

} // namespace
