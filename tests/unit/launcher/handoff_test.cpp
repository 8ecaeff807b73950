// handoff_test.cpp: the hand-off to the installer library and the end steps:
// every refusal and failure, the exports and their slots, MainEntry's
// arguments and result, and the order of the end steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "inflate/output.h"
#include "launcher/handoff.h"
#include "launcher/texts.h"
#include "platform/constants.h"
#include "tests/unit/launcher/launcher_test.h"

namespace launcher_test {
namespace {

// The state the launch leaves at the hand-off: work buffers, DefaultWriteHook,
// the backdrop, and a library file at libraryPath.
class HandOffTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        // Gives the end steps something to release; the tests later expect no global or heap block
        // to be left.
        AllocWorkBuffers();
        installContext.writeHook = DefaultWriteHook;
        mainWindowHandle = fake::windowHandle();
        libraryFile = temp.File("gantry0.dll");
        // A real file, because its deletion is checked on disk; whether it loads is decided by the
        // script in AddLibrary and not by these two bytes.
        WriteFile(libraryFile, Bytes{'M', 'Z'});
        std::strcpy(launcherState.libraryPath, libraryFile.c_str());
        // The buffer is filled so that a first byte of 0 seen by MainEntry shows that the hand-off
        // itself emptied it.
        std::memset(launcherState.runAfter, 'Q', sizeof launcherState.runAfter);
        // Last step, so that the calls a test reads back are those of the hand-off and not of this
        // set-up.
        fake::ClearCalls();
    }
    // Registers the file's path with the fake loader. Without this call the same path serves as
    // the library that cannot be loaded.
    void AddLibrary(const std::map<std::string, void *> &exports) {
        fake::script().modules[libraryFile] = exports;
    }
    int32_t Run() { return HandOff(commandLine); }

    std::string libraryFile;
    char commandLine[32] = "/S /D=C:\\Apps";
};

// Filters the call log: steps outside this list, such as freeing the work buffers, also happen but
// are left out of the comparison. Their order is checked in EndStepsRunInOrder.
const std::initializer_list<const char *> kHandOffCalls = {
    "MessageBox", "OutputDebugString",    "LoadLibrary",   "GetProcAddress", "FreeLibrary",
    "FileRemove", "GetVersionPlatformId", "ExitWindowsEx", "WinExec"};

struct FailureCase {
    const char *description;
    uint8_t errorCode;
    // 0 means a temporary library, which the end steps delete; another value means an installed
    // one, which they keep. It also chooses between the two failure texts and statuses when the
    // library cannot be used.
    uint8_t nameLength;
    bool pathEmptied; // the installed copy failed its check
    bool loadable;
    bool hasMainEntry;
    const char *text;
    int32_t status;
    // In the order they are made; the silent test derives its own list from this one.
    std::vector<std::string> calls; // of an interactive run
};

std::ostream &operator<<(std::ostream &out, const FailureCase &c) { return out << c.description; }

// Six even when MainEntry is absent: the remaining exports are still looked up before the launcher
// refuses the library.
const std::vector<std::string> kSixLookups(6, "GetProcAddress");

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class HandOffFailureTest : public HandOffTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // A case that is not loadable registers nothing, so its hasMainEntry has no effect. An emptied
    // path leads to a refusal although the file and its exports are there.
    void Prepare(const FailureCase &c) {
        installContext.errorCode = c.errorCode;
        launcherState.nameLength = c.nameLength;
        if (c.pathEmptied) launcherState.libraryPath[0] = 0;
        if (c.loadable) AddLibrary(c.hasMainEntry ? AllExports() : ExportsWithout({GANTRY_EXPORT_MAIN}));
    }
    // What every refusal leaves, whether or not a box was shown.
    void ExpectEndStepsRan(const FailureCase &c) {
        EXPECT_EQ(library().calls, 0);
        // The temporary library is deleted; an installed one never is.
        EXPECT_EQ(FileExists(libraryFile), c.nameLength != 0);
        // No log-off or restart, no command: restartFlag is still 1.
        EXPECT_EQ(launcherState.restartFlag, 1);
        // The buffers from SetUp are released on the refusal paths as well.
        EXPECT_EQ(fake::liveGlobalBlocks(), 0);
        EXPECT_EQ(fake::liveHeapBlocks(), 0);
    }
};

// The log pins where the box stands: after the failed load or the lookups, but before the library
// is released and its file deleted.
TEST_P(HandOffFailureTest, ShowsOneBoxRunsTheEndStepsAndEndsWithItsStatus) {
    const FailureCase &c = GetParam();
    Prepare(c);

    EXPECT_EQ(Run(), c.status);

    EXPECT_EQ(NamesOnly(kHandOffCalls), c.calls);
    const std::vector<fake::Call> boxes = CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args, (std::vector<intptr_t>{H(fake::windowHandle()), MB_OK}));
    EXPECT_EQ(boxes[0].text, std::string(c.text) + "|" + messageCaption);
    ExpectEndStepsRan(c);
}

// A silent run has nobody to close a box: the same text goes to a debugger,
// and the status alone tells the caller.
TEST_P(HandOffFailureTest, SilentShowsNoBoxAndEndsWithTheSameStatus) {
    const FailureCase &c = GetParam();
    Prepare(c);
    installContext.silent = 1;

    EXPECT_EQ(Run(), c.status);

    std::vector<std::string> expected = c.calls;
    // Swapping the one name keeps the order, so a silent run must write its text at the very point
    // where an interactive one shows the box.
    std::replace(expected.begin(), expected.end(), std::string("MessageBox"),
                 std::string("OutputDebugString"));
    EXPECT_EQ(NamesOnly(kHandOffCalls), expected);
    EXPECT_EQ(CallsOf("OutputDebugString").at(0).text, c.text);
    ExpectEndStepsRan(c);
}

// The first two cases have a loadable library and still log no LoadLibrary: an error code ends the
// hand-off before loading. The emptied path does the same, with the named text. A library that
// loads but lacks MainEntry is released after the box; a temporary one is deleted after that
// release, since Windows keeps a loaded library's file in use.
INSTANTIATE_TEST_SUITE_P(
    Launcher, HandOffFailureTest,
    ::testing::Values(FailureCase{"damaged payload, temporary library",
                                  GANTRY_ERROR_DATA,
                                  0,
                                  false,
                                  true,
                                  true,
                                  genericErrorText,
                                  GANTRY_EXIT_DAMAGED,
                                  {"MessageBox", "FileRemove"}},
                      FailureCase{"short write, installed library",
                                  GANTRY_ERROR_WRITE,
                                  13,
                                  false,
                                  true,
                                  true,
                                  genericErrorText,
                                  GANTRY_EXIT_DAMAGED,
                                  {"MessageBox"}},
                      FailureCase{"temporary library cannot be loaded",
                                  0,
                                  0,
                                  false,
                                  false,
                                  false,
                                  libraryFailedText,
                                  GANTRY_EXIT_LIBRARY,
                                  {"LoadLibrary", "MessageBox", "FileRemove"}},
                      FailureCase{
                          "temporary library lacks MainEntry", 0, 0, false, true, false, libraryFailedText,
                          GANTRY_EXIT_LIBRARY,
                          Join({{"LoadLibrary"}, kSixLookups, {"MessageBox", "FreeLibrary", "FileRemove"}})},
                      FailureCase{"installed copy failed its check",
                                  0,
                                  13,
                                  true,
                                  true,
                                  true,
                                  namedLibraryFailedText,
                                  GANTRY_EXIT_NAMED_LIBRARY,
                                  {"MessageBox"}},
                      FailureCase{"installed copy cannot be loaded",
                                  0,
                                  13,
                                  false,
                                  false,
                                  false,
                                  namedLibraryFailedText,
                                  GANTRY_EXIT_NAMED_LIBRARY,
                                  {"LoadLibrary", "MessageBox"}},
                      FailureCase{"installed copy lacks MainEntry", 0, 13, false, true, false,
                                  namedLibraryFailedText, GANTRY_EXIT_NAMED_LIBRARY,
                                  Join({{"LoadLibrary"}, kSixLookups, {"MessageBox", "FreeLibrary"}})}));

TEST_F(HandOffTest, ExportsAreLookedUpInOrderIntoTheirSlots) {
    AddLibrary(AllExports());
    EXPECT_EQ(Run(), 0);

    const std::vector<fake::Call> loads = CallsOf("LoadLibrary");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].text, libraryFile);
    std::vector<std::string> names;
    for (const fake::Call &call : CallsOf("GetProcAddress")) {
        names.push_back(call.text);
        EXPECT_EQ(call.args, (std::vector<intptr_t>{loads[0].result}));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MainEntry", "ProgressHook", "PaintHook", "VolumeHook",
                                               "WriteHook", "MessageHook"}));
    // The record as it stood when MainEntry was entered, which proves that the hooks were in place
    // before the library ran.
    const InstallContext &seen = library().recordAtEntry;
    EXPECT_EQ(seen.mainEntry, &TestMainEntry);
    EXPECT_EQ(seen.progressHook, &TestProgressHook);
    EXPECT_EQ(seen.paintHook, &TestPaintHook);
    EXPECT_EQ(seen.writeHook, &TestWriteHook);
    EXPECT_EQ(seen.messageHook, &TestMessageHook);
    // The volume hook is a variable of its own and not a field of the record.
    EXPECT_EQ(volumeHook, &TestVolumeHook);
    // Released after the call, with the handle it was loaded as.
    const std::vector<fake::Call> frees = CallsOf("FreeLibrary");
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].args, (std::vector<intptr_t>{loads[0].result}));
}

// A missing export stores null over whatever its slot held, for the volume hook too. The write
// hook is the exception: DefaultWriteHook, set in SetUp, stays, so the record still carries a
// writer.
TEST_F(HandOffTest, MissingExportsLeaveNullButWriteHookKeepsTheLaunchersWriter) {
    AddLibrary(ExportsWithout({GANTRY_EXPORT_WRITE, GANTRY_EXPORT_VOLUME, GANTRY_EXPORT_PAINT}));
    installContext.paintHook = &TestPaintHook; // a stale value is replaced by null
    volumeHook = &TestVolumeHook;

    Run();

    ASSERT_EQ(library().calls, 1);
    const InstallContext &seen = library().recordAtEntry;
    EXPECT_EQ(seen.writeHook, &DefaultWriteHook);
    EXPECT_EQ(seen.paintHook, nullptr);
    EXPECT_EQ(volumeHook, nullptr);
    EXPECT_EQ(seen.progressHook, &TestProgressHook);
    EXPECT_EQ(seen.messageHook, &TestMessageHook);
}

TEST_F(HandOffTest, MainEntryReceivesTheRecordAndTheThreeBuffers) {
    AddLibrary(AllExports());
    launcherState.restartFlag = 7; // set to 1 before the call, whatever it held

    Run();

    const LibraryScript &lib = library();
    ASSERT_EQ(lib.calls, 1);
    EXPECT_EQ(lib.context, &installContext);
    // The pointer itself is compared here and the text in the next line: the library receives the
    // launcher's buffer, not a copy.
    EXPECT_EQ(lib.commandLine, commandLine);
    EXPECT_EQ(lib.commandLineText, "/S /D=C:\\Apps");
    EXPECT_EQ(lib.restartFlag, &launcherState.restartFlag);
    EXPECT_EQ(lib.restartAtEntry, 1);
    EXPECT_EQ(lib.runAfterBuffer, launcherState.runAfter);
    EXPECT_EQ(lib.runAfterFirstAtEntry, 0);
    EXPECT_EQ(lib.scratch, static_cast<void *>(launcherState.scratch));
    // Called right after the last lookup; the release follows it.
    ASSERT_GE(lib.callsLoggedAtEntry, 1u);
    // The count taken at entry is also the index of the first call logged afterwards, so one less
    // is the last call before MainEntry.
    const fake::Call &before = fake::calls()[lib.callsLoggedAtEntry - 1];
    EXPECT_EQ(before.name, "GetProcAddress");
    EXPECT_EQ(before.text, "MessageHook");
    EXPECT_EQ(fake::calls()[lib.callsLoggedAtEntry].name, "FreeLibrary");
}

class ExitStatusTest : public HandOffTest,
                       public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

// The exit status is the result & 0xFFFF: 0x10001 gives 1, -1 gives 65535, and 0x7FFF0000 gives 0,
// so a result other than zero can still end as 0.
TEST_P(ExitStatusTest, LowSixteenBitsOfTheResult) {
    AddLibrary(AllExports());
    library().result = GetParam().first;
    EXPECT_EQ(Run(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Launcher, ExitStatusTest,
                         ::testing::Values(std::make_pair(0, 0), std::make_pair(0x10001, 1),
                                           std::make_pair(-1, 65535), std::make_pair(0x7FFF0000, 0),
                                           std::make_pair(0x1234, 0x1234), std::make_pair(INT32_MIN, 0)));

struct EndCase {
    const char *description;
    // False leaves the flag at the 1 the hand-off stored; the restart value is then unused.
    bool setRestart;
    int32_t restart;
    uint32_t platformId;
    // Raw bytes and not a text, so that a case can leave out the closing zero.
    Bytes runAfter;
    std::vector<std::string> calls; // name, then its text or arguments
};

std::ostream &operator<<(std::ostream &out, const EndCase &c) { return out << c.description; }

class EndStepsTest : public HandOffTest, public ::testing::WithParamInterface<EndCase> {};

// "Name(args)" or "Name[text](args)" for the calls of the last end steps.
std::vector<std::string> Described(std::initializer_list<const char *> names) {
    std::vector<std::string> out;
    for (const fake::Call &call : fake::callsNamed(names)) {
        std::string line = call.name;
        if (!call.text.empty()) line += "[" + call.text + "]";
        line += "(";
        for (size_t i = 0; i < call.args.size(); ++i) line += (i ? "," : "") + std::to_string(call.args[i]);
        out.push_back(line + ")");
    }
    return out;
}

Bytes Zeroed(const std::string &text) {
    Bytes out = Text(text);
    out.push_back(0);
    return out;
}

TEST_P(EndStepsTest, LogOffRestartAndCommand) {
    const EndCase &c = GetParam();
    AddLibrary(AllExports());
    library().setRestart = c.setRestart;
    library().restartValue = c.restart;
    library().runAfter = c.runAfter;
    fake::script().platformId = c.platformId;

    Run();

    EXPECT_EQ(Described({"GetVersionPlatformId", "ExitWindowsEx", "WinExec"}), c.calls);
}

// A flag of 1 asks for nothing, not even the platform; 0 logs off, and other values such as 2 and
// -1 restart. ExitWindowsEx gets 0 for a log-off and 2 for a restart. The command is started even
// after a log-off was requested. Of 128 bytes without a zero, 127 are run, because the text needs
// room for its end.
INSTANTIATE_TEST_SUITE_P(
    Launcher, EndStepsTest,
    ::testing::Values(
        EndCase{"flag left at 1: nothing", false, 1, 2, {}, {}},
        EndCase{"0 on Windows NT: log off", true, 0, 2, {}, {"GetVersionPlatformId()", "ExitWindowsEx(0,0)"}},
        EndCase{
            "2 on the 9x family: restart", true, 2, 1, {}, {"GetVersionPlatformId()", "ExitWindowsEx(2,0)"}},
        EndCase{"-1 on another platform: restart",
                true,
                -1,
                0,
                {},
                {"GetVersionPlatformId()", "ExitWindowsEx(2,0)"}},
        EndCase{"log off first, then the command",
                true,
                0,
                2,
                Zeroed("setup2.exe /q"),
                {"GetVersionPlatformId()", "ExitWindowsEx(0,0)", "WinExec[setup2.exe /q](5)"}},
        EndCase{
            "command alone", false, 1, 2, Zeroed("notepad readme.txt"), {"WinExec[notepad readme.txt](5)"}},
        EndCase{"command without a zero is cut at 127",
                false,
                1,
                2,
                Bytes(128, 'r'),
                {"WinExec[" + std::string(127, 'r') + "](5)"}}));

TEST_F(HandOffTest, EndStepsRunInOrder) {
    AddLibrary(AllExports());
    library().setRestart = true;
    library().restartValue = 0;
    library().runAfter = Zeroed("next.exe");
    PlatHandle palette = reinterpret_cast<PlatHandle>(0x5550);
    installContext.rampPalette = palette;

    Run();

    // The library is released before the buffers it was given, and before its file is deleted. The
    // two unlock and free pairs and the heap block are the work buffers. Ending the session and
    // starting the command come last, when the launcher's own resources are gone.
    EXPECT_EQ(NamesOnly({"FreeLibrary", "GlobalUnlock", "GlobalFree", "HeapFree", "FileRemove",
                         "DeleteObject", "GetVersionPlatformId", "ExitWindowsEx", "WinExec"}),
              (std::vector<std::string>{"FreeLibrary", "GlobalUnlock", "GlobalFree", "GlobalUnlock",
                                        "GlobalFree", "HeapFree", "FileRemove", "DeleteObject",
                                        "GetVersionPlatformId", "ExitWindowsEx", "WinExec"}));
    EXPECT_EQ(CallsOf("FileRemove").at(0).text, libraryFile);
    EXPECT_FALSE(FileExists(libraryFile));
    EXPECT_EQ(CallsOf("DeleteObject").at(0).args, (std::vector<intptr_t>{H(palette)}));
    // Cleared after the deletion, so the record keeps no handle to a deleted object.
    EXPECT_EQ(installContext.rampPalette, nullptr);
    EXPECT_EQ(fake::liveGlobalBlocks(), 0);
    EXPECT_EQ(fake::liveHeapBlocks(), 0);
}

TEST_F(HandOffTest, InstalledLibraryIsNeverDeletedAndNoPaletteNoDelete) {
    // A length other than zero marks the library as installed; with 0 the same file would be
    // deleted at the end.
    launcherState.nameLength = static_cast<uint8_t>(libraryFile.size() + 1);
    AddLibrary(AllExports());

    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(library().calls, 1);
    EXPECT_TRUE(CallsOf("FileRemove").empty());
    EXPECT_TRUE(CallsOf("DeleteObject").empty());
    EXPECT_TRUE(FileExists(libraryFile));
}

} // namespace
} // namespace launcher_test
