// launch_test.cpp: LauncherMain from entry to exit on the logging platform
// with real files: a good run, its platform calls in order, every failure
// of the launch, the palette and display-flag rules, and whole launches
// through the payload redirection and with an installed library.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "inflate/decoder_state.h"
#include "inflate/extract_entry.h"
#include "inflate/output.h"
#include "launcher/launcher.h"
#include "launcher/texts.h"
#include "platform/constants.h"
#include "tests/unit/launcher/launcher_test.h"

namespace launcher_test {
namespace {

// An opaque token: the tests hand it to LauncherMain and compare it with the record's instance
// field, and nothing here follows it as a pointer.
PlatHandle const kInstance = reinterpret_cast<PlatHandle>(0x400000);
// The DEL byte that splits a redirected command line. What stands before it is the line the
// library gets; after it come a decimal offset, one space and the archive's path. In
// RedirectedArchiveAtAShiftedOffset "/s", DEL, "1024 " and a path make the library see "/s" and
// move payloadBase by 1024.
const std::string kDel = "\x7f";

// The calls that show the launch's steps; the backdrop's and the decoder's
// own calls are left out.
const std::initializer_list<const char *> kStepCalls = {
    "Startup",        "GetModuleFileName", "FileOpen",          "FileCreate",           "FileCreateNew",
    "FileClose",      "FileRemove",        "GlobalAlloc",       "CreatePalette",        "RegisterClass",
    "CreateWindowEx", "MessageBox",        "OutputDebugString", "GetWindowsDirectory",  "GetTempPath",
    "FileAccess",     "LoadLibrary",       "FreeLibrary",       "GetVersionPlatformId", "ExitWindowsEx",
    "WinExec"};

// The archive stays in memory until Run builds and writes it, so a test changes `archive`, the
// fake's script and the library's script first and calls Run last. Assertions then read the fake's
// call log and the globals the launch leaves behind.
class LaunchTest : public LauncherFixture {
protected:
    // The library is scripted without the write export, which goes with the good run's expectation
    // that the record holds DefaultWriteHook. It is registered under the first name the launch
    // tries, so a test that expects another name has to register that one itself.
    void SetUp() override {
        LauncherFixture::SetUp();
        archivePath = temp.File("setup.exe");
        // Spelled with a backslash because the launch joins folder and name that way, and the call
        // log is compared as text. The same file on the host is temp.File("gantry0.dll"), the form
        // the tests use to read it or look for it.
        tempLibrary = temp.path() + "\\gantry0.dll";
        fake::script().moduleFileName = archivePath;
        fake::script().windowsDirectory = temp.path();
        fake::script().modules[tempLibrary] = ExportsWithout({GANTRY_EXPORT_WRITE});
    }
    // Writes `archive` (unless told to use what is on disk) and runs the
    // launch with `line` as the command line.
    int32_t Run(const std::string &line = "", PlatHandle previous = nullptr) {
        // Rebuilt at each run, which would overwrite a file the test damaged or cut by hand; such
        // a test clears writeArchive first.
        if (writeArchive) WriteFile(archivePath, archive.Build());
        commandLine.assign(line.begin(), line.end());
        // The resize fills with NUL bytes, so the text is terminated and followed by spare room.
        // LauncherMain gets a writable pointer, and the vector is a member so that the text
        // outlives this call.
        commandLine.resize(line.size() + 64, '\0');
        return LauncherMain(kInstance, previous, commandLine.data(), 10);
    }
    // A second launch in the same test: the state of a fresh process.
    void Restart() {
        // The second SetUp is matched by the TearDown that GoogleTest runs at the test's end, so
        // the pairs stay balanced. `archive` and `writeArchive` are not reset by this: header
        // changes made before the restart are still there for the next Run.
        TearDown();
        SetUp();
    }
    // The filter also lists calls that no expected sequence holds, such as WinExec, ExitWindowsEx
    // and FileCreate, so a launch that made one would fail the comparison. Reads and writes are
    // left out, which keeps the sequences independent of how the data is cut into blocks.
    std::vector<std::string> Steps() { return NamesOnly(kStepCalls); }

    Archive archive;
    // False when the test has put its own file on disk, or wants none at archivePath.
    bool writeArchive = true;
    std::string archivePath;
    std::string tempLibrary; // the name the launch is expected to choose
    std::vector<char> commandLine;
};

// The steps of a good run, from the start-up call to the end of the run.
const std::vector<std::string> kGoodRun = {"Startup",
                                           "GetModuleFileName",
                                           "FileOpen", // command line and archive
                                           "GlobalAlloc",
                                           "GlobalAlloc", // the work buffers
                                           "RegisterClass",
                                           "CreateWindowEx", // the backdrop
                                           "GlobalAlloc",    // the first entry's block
                                           "GetWindowsDirectory",
                                           "FileCreateNew", // the temporary file, made anew
                                           "FileClose",     // once the library is in it
                                           "LoadLibrary",
                                           "FreeLibrary", // the hand-off
                                           "FileRemove"}; // the end steps

// The reference for the other launch tests: several of them take kGoodRun and insert or erase the
// steps their case changes. A step added to the launch therefore has to be added there too.
TEST_F(LaunchTest, GoodRunStepsInOrder) {
    Bytes tempContents;
    Bytes firstEntry;
    // Starts as a non-null value so that the later check for null fails if the hook did not run.
    uint8_t *limitAtEntry = reinterpret_cast<uint8_t *>(1);
    // The copies are made while the library runs because the temporary file exists just for that
    // time: the launch deletes it once the library has returned.
    library().during = [&] {
        ReadFile(temp.File("gantry0.dll"), &tempContents);
        const InstallContext &record = *library().context;
        firstEntry.assign(record.firstEntryData, record.firstEntryData + archive.firstEntry.size());
        limitAtEntry = decoderState.memoryLimit;
    };
    // The value has bits above the low word to show that they do not reach the exit status:
    // 0x20003 ends the process with 3.
    library().result = 0x20003;

    EXPECT_EQ(Run("/D=C:\\Apps"), 3);

    EXPECT_EQ(Steps(), kGoodRun);
    EXPECT_EQ(CallsOf("Startup").at(0).args, (std::vector<intptr_t>{4}));
    const std::vector<fake::Call> opens = CallsOf("FileOpen");
    // One open for the whole launch. The library gets this same handle in archiveFile and reads on
    // from it, so closing and reopening the file in between would lose the place.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, archivePath);
    EXPECT_EQ(opens[0].args, (std::vector<intptr_t>{OF_READ}));
    EXPECT_EQ(CallsOf("FileCreateNew").at(0).text, tempLibrary);
    // The first entry's block: SizeTable[0] + 1 bytes, movable.
    EXPECT_EQ(CallsOf("GlobalAlloc").at(2).args,
              (std::vector<intptr_t>{GMEM_MOVEABLE, static_cast<intptr_t>(archive.firstEntry.size() + 1)}));
    EXPECT_TRUE(CallsOf("MessageBox").empty());

    // What the library found at its entry.
    const LibraryScript &lib = library();
    // An assertion that stops the test, since without a call the record below was not filled in.
    ASSERT_EQ(lib.calls, 1);
    EXPECT_EQ(lib.commandLineText, "/D=C:\\Apps");
    // The record as it stood when the library was entered; `library().context`, used in the hook
    // above, points at the live one.
    const InstallContext &seen = lib.recordAtEntry;
    EXPECT_EQ(seen.mainWindow, fake::windowHandle());
    EXPECT_EQ(seen.instance, kInstance);
    EXPECT_EQ(seen.payloadBase, static_cast<int32_t>(kTestPayloadOffset));
    EXPECT_EQ(seen.archiveFile, opens[0].result);
    EXPECT_EQ(seen.silent, 0u);
    EXPECT_EQ(seen.errorCode, 0);
    EXPECT_EQ(seen.abortRequested, 0);
    EXPECT_EQ(seen.extractEntry, &ExtractEntry);
    EXPECT_EQ(seen.crcUpdate, &Crc32Update);
    EXPECT_EQ(seen.writeHook, &DefaultWriteHook);
    EXPECT_EQ(seen.memoryTarget, nullptr);
    // The limit that stops a first entry larger than its block must be lifted before the library
    // runs. Left in place, it would still point into that block while the library extracts into
    // buffers of its own.
    EXPECT_EQ(limitAtEntry, nullptr);
    EXPECT_NE(seen.firstEntryBlock, nullptr);
    EXPECT_EQ(firstEntry, archive.firstEntry);
    EXPECT_EQ(tempContents, archive.library);
    // readPosition began at payloadBase; the two entries' data went through
    // the input buffer (their CRC trailers did not).
    EXPECT_EQ(seen.readPosition, static_cast<int32_t>(kTestPayloadOffset + archive.firstStored().size() - 4 +
                                                      archive.libraryStored().size() - 4));

    // The first entry's block stays, locked, for the rest of the process.
    EXPECT_EQ(fake::globalLockCount(installContext.firstEntryBlock), 1);
    // One block left means that both work buffers were freed; the survivor is the first entry's
    // block, checked above.
    EXPECT_EQ(fake::liveGlobalBlocks(), 1);
    EXPECT_FALSE(FileExists(temp.File("gantry0.dll")));
}

// A Windows directory that takes no new file (a standard user's on the NT
// family): the library goes to the user's temporary folder, runs from there
// and is deleted at the end, as in the good run.
TEST_F(LaunchTest, LibraryGoesToTheTemporaryFolderWhenTheWindowsDirectoryRefuses) {
    // A folder that does not exist stands in for one that refuses new files: creating a file in it
    // fails, and the query for the name finds nothing there.
    fake::script().windowsDirectory = temp.path() + "/no-such-dir";
    // GetTempPath returns its folder with a backslash at the end, so the scripted one has it too.
    // The name made from it is then exactly tempLibrary, with a single separator.
    fake::script().tempPath = temp.path() + "\\";
    Bytes tempContents;
    library().during = [&] { ReadFile(temp.File("gantry0.dll"), &tempContents); };
    library().result = 0;

    EXPECT_EQ(Run(), 0);

    std::vector<std::string> expected = kGoodRun;
    const auto query = std::find(expected.begin(), expected.end(), "GetWindowsDirectory");
    ASSERT_NE(query, expected.end());
    // After the refused creation the launch asks whether the name is taken. It is not, so the
    // folder itself is at fault and trying gantry1.dll there would be no use: the launch goes on
    // to the temporary folder. The second FileCreateNew is the one kGoodRun already holds after
    // this point.
    expected.insert(query + 1, {"FileCreateNew", "FileAccess", "GetTempPath"});
    EXPECT_EQ(Steps(), expected);
    const std::vector<fake::Call> creates = CallsOf("FileCreateNew");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].text, temp.path() + "/no-such-dir\\gantry0.dll");
    EXPECT_EQ(creates[1].text, tempLibrary);
    EXPECT_EQ(library().calls, 1);
    EXPECT_EQ(tempContents, archive.library);
    EXPECT_EQ(CallsOf("FileRemove").at(0).text, tempLibrary);
    EXPECT_FALSE(FileExists(temp.File("gantry0.dll")));
}

// Shows that the launch leaves the file position just behind the library's entry. A third entry is
// stored there, and the hook extracts it through the record's own function without seeking first.
TEST_F(LaunchTest, TheLibraryExtractsItsOwnEntryWhereTheLaunchStopped) {
    const Bytes third = Pattern(40000, 3);
    archive.trailing = RawEntry(third);
    // One byte larger than the entry, as the launch makes its own block for the first entry. The
    // spare byte is dropped before the comparison.
    Bytes extracted(third.size() + 1, 0);
    uint32_t crc = 0;
    // Neither success nor a plausible count, so a hook that did not run cannot pass the check for
    // 0.
    int32_t result = -99;
    library().during = [&] {
        InstallContext *record = library().context;
        // A memory target sends the decoded bytes to this buffer instead of a file. It is set back
        // to null after the call, the state in which the library found it, so that later output
        // does not go to a local buffer.
        record->memoryTarget = extracted.data();
        result = record->extractEntry(record->archiveFile, 0, static_cast<uint32_t>(archive.trailing.size()),
                                      &crc);
        record->memoryTarget = nullptr;
    };

    Run();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(installContext.errorCode, 0);
    // The extraction reports the checksum of the decoded bytes, not of the stored ones, so zlib's
    // value over the plain data must match.
    EXPECT_EQ(crc, ZlibCrc(third));
    extracted.pop_back();
    EXPECT_EQ(extracted, third);
}

TEST_F(LaunchTest, RedirectedArchiveAtAShiftedOffset) {
    // The space in the name is deliberate: the space after the offset ends the number, and
    // everything behind it is the path, further spaces included.
    const std::string redirected = temp.File("data 1.bin");
    // The payload is moved 1024 bytes further into the file, the same number the command line
    // gives. The launch adds it to its normal offset, giving kTestPayloadOffset + 1024 as
    // payloadBase.
    archive.prefix = kTestPayloadOffset + 1024;
    WriteFile(redirected, archive.Build());
    // Keeps Run from writing a second archive at archivePath, so the redirected file is the one
    // archive on disk.
    writeArchive = false;
    fake::script().moduleFileName = temp.File("own.exe"); // never opened

    EXPECT_EQ(Run("/s" + kDel + "1024 " + redirected), 0);

    EXPECT_EQ(CallsOf("FileOpen").at(0).text, redirected);
    const LibraryScript &lib = library();
    ASSERT_EQ(lib.calls, 1);
    EXPECT_EQ(lib.commandLineText, "/s");
    EXPECT_EQ(lib.recordAtEntry.silent, 1u);
    EXPECT_EQ(lib.recordAtEntry.payloadBase, static_cast<int32_t>(kTestPayloadOffset + 1024));
    EXPECT_EQ(std::string(launcherState.modulePath), redirected);
}

TEST_F(LaunchTest, PreviousInstanceRegistersNoClass) {
    // A non-null previous instance means the window class is already registered, so RegisterClass
    // drops out of the sequence and the rest stays as it was.
    Run("", reinterpret_cast<PlatHandle>(0x390000));
    std::vector<std::string> expected = kGoodRun;
    expected.erase(std::find(expected.begin(), expected.end(), "RegisterClass"));
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(library().calls, 1);
}

TEST_F(LaunchTest, FailedFirstExtractionStillExtractsTheLibraryThenRefuses) {
    // The first entry begins 81 bytes past the payload's start, which gives the index below.
    // Flipping all bits of one trailer byte surely changes the stored checksum while the entry's
    // data still decodes, so the failure comes from the checksum comparison alone.
    Bytes bytes = archive.Build();
    // The last byte of the first entry's CRC trailer.
    bytes[kTestPayloadOffset + 81 + archive.firstStored().size() - 1] ^= 0xFF;
    WriteFile(archivePath, bytes);
    writeArchive = false;

    EXPECT_EQ(Run(), GANTRY_EXIT_DAMAGED);

    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(library().calls, 0);
    EXPECT_TRUE(CallsOf("LoadLibrary").empty());
    // The library's entry went to the temporary file all the same (its
    // first block only: the engine stops after one block once errorCode is
    // set)...
    const int32_t libraryHandle = static_cast<int32_t>(CallsOf("FileCreateNew").at(0).result);
    size_t written = 0;
    // Writes are matched by the handle FileCreateNew returned; each result is the count of bytes
    // written. The total just has to be above zero, because the amount depends on the engine's
    // block size.
    for (const fake::Call &call : CallsOf("FileWrite"))
        if (call.args[0] == libraryHandle) written += static_cast<size_t>(call.result);
    EXPECT_GT(written, 0u);
    // ...then the generic box, owned by the backdrop, and the file deleted.
    const std::vector<fake::Call> boxes = CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    // The box belongs to the backdrop since the window already exists at this point; a failure
    // before the window gives a null owner. The fake logs the box's text and caption as one string
    // joined by "|".
    EXPECT_EQ(boxes[0].args, (std::vector<intptr_t>{H(fake::windowHandle()), MB_OK}));
    EXPECT_EQ(boxes[0].text, std::string(genericErrorText) + "|" + messageCaption);
    EXPECT_EQ(CallsOf("FileRemove").at(0).text, tempLibrary);
    EXPECT_FALSE(FileExists(temp.File("gantry0.dll")));
}

// A file already at the first temporary name, and one that another program
// puts at a name the moment the launcher has found it free: neither is
// emptied, written or loaded; the library goes to a name made for this run.
TEST_F(LaunchTest, AFileAtATemporaryNameIsNeverEmptiedOrLoaded) {
    const Bytes old = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    WriteFile(temp.File("gantry0.dll"), old);
    std::vector<std::string> planted;
    // The answer -1 means that nothing has the name and 0 that something has. The path arrives
    // with backslashes and is turned into the host's form before the real disk is looked at.
    fake::script().accessOverride = [&](const char *path, int32_t) {
        std::string host = path;
        for (char &c : host)
            if (c == '\\') c = '/';
        if (!FileExists(host)) {
            // Planting the file before answering "free" makes the name taken by the time the
            // launch acts on the answer. A launch that asked first and created afterwards would
            // thus find every free name filled; one that creates first takes gantry1.dll without
            // asking about it.
            WriteFile(host, old); // just after the test found nothing there
            planted.push_back(host);
            return -1;
        }
        return 0;
    };
    const std::string used = temp.path() + "\\gantry1.dll";
    // SetUp scripts a library for gantry0.dll, so the second name needs its own. The run goes:
    // creating gantry0.dll is refused, the query says it is taken, gantry1.dll is created, filled,
    // loaded and deleted.
    fake::script().modules[used] = ExportsWithout({GANTRY_EXPORT_WRITE});
    Bytes loaded;
    library().during = [&] { ReadFile(temp.File("gantry1.dll"), &loaded); };

    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(library().calls, 1);
    EXPECT_EQ(CallsOf("LoadLibrary").at(0).text, used);
    EXPECT_EQ(loaded, archive.library);
    Bytes bytes;
    ASSERT_TRUE(ReadFile(temp.File("gantry0.dll"), &bytes));
    EXPECT_EQ(bytes, old);
    for (const std::string &path : planted) {
        // Whatever was planted must still be there with its bytes: the launch deletes the file it
        // created and no other.
        ASSERT_TRUE(ReadFile(path, &bytes)) << path << " was removed";
        EXPECT_EQ(bytes, old) << path;
    }
    EXPECT_FALSE(FileExists(temp.File("gantry1.dll"))); // the run's own, deleted at its end
}

TEST_F(LaunchTest, FirstEntryLargerThanItsSizeStopsAtTheBlock) {
    // The size table is filled by hand so that its first value can be wrong while the two stored
    // sizes stay right. The block gets 4000 + 1 bytes for an entry of 5000, and extraction has to
    // end with a data error instead of writing past the block.
    archive.fillSizes = false;
    archive.header.sizeTable[0] = 4000; // the entry decodes to 5000 bytes
    archive.header.sizeTable[1] = static_cast<uint32_t>(archive.firstStored().size());
    archive.header.sizeTable[2] = static_cast<uint32_t>(archive.libraryStored().size());

    EXPECT_EQ(Run(), GANTRY_EXIT_DAMAGED);

    EXPECT_EQ(CallsOf("GlobalAlloc").at(2).args, (std::vector<intptr_t>{GMEM_MOVEABLE, 4001}));
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(library().calls, 0);
    EXPECT_EQ(CallsOf("MessageBox").at(0).text, std::string(genericErrorText) + "|" + messageCaption);
}

TEST_F(LaunchTest, InstalledLibraryIsUsedAndNothingIsExtractedForIt) {
    const std::string installed = temp.File("inst.dll");
    // The content is no real library: the launch checks the size against the header's librarySize,
    // here 777 on both sides, and the fake supplies the exports for this path.
    WriteFile(installed, Bytes(777, 0x90));
    archive.header.libraryName = Text(installed);
    // The name is stored in the header with its terminating NUL, which counts as part of the
    // field.
    archive.header.libraryName.push_back(0);
    archive.header.librarySize = 777;
    fake::script().modules[installed] = AllExports();
    Bytes firstEntry;
    library().during = [&] {
        const InstallContext &record = *library().context;
        firstEntry.assign(record.firstEntryData, record.firstEntryData + archive.firstEntry.size());
    };

    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(library().calls, 1);
    EXPECT_EQ(firstEntry, archive.firstEntry);
    // The check of the installed copy comes before the window is made. The steps that make and
    // remove a temporary file are absent, and so is the query for the Windows directory.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"Startup", "GetModuleFileName", "FileOpen", "GlobalAlloc",
                                                 "GlobalAlloc", "FileOpen", "FileClose", // the check
                                                 "RegisterClass", "CreateWindowEx", "GlobalAlloc",
                                                 "LoadLibrary", "FreeLibrary"}));
    EXPECT_EQ(CallsOf("LoadLibrary").at(0).text, installed);
    // The file belongs to the machine and not to the run, so the end steps must leave it.
    EXPECT_TRUE(FileExists(installed));
}

TEST_F(LaunchTest, InstalledCopyOfAnotherSizeEndsWithTheNamedLibraryBox) {
    const std::string installed = temp.File("inst.dll");
    // One byte more than the header's 777, the smallest difference. The copy is then not loaded,
    // and the launch does not fall back on a temporary library but ends with its own status and
    // text.
    WriteFile(installed, Bytes(778, 0x90));
    archive.header.libraryName = Text(installed);
    archive.header.libraryName.push_back(0);
    archive.header.librarySize = 777;
    fake::script().modules[installed] = AllExports();

    EXPECT_EQ(Run(), GANTRY_EXIT_NAMED_LIBRARY);

    EXPECT_EQ(library().calls, 0);
    EXPECT_TRUE(CallsOf("LoadLibrary").empty());
    EXPECT_TRUE(CallsOf("FileCreate").empty());
    EXPECT_TRUE(CallsOf("FileRemove").empty());
    EXPECT_EQ(installContext.errorCode, 0); // the first entry was still extracted
    const std::vector<fake::Call> boxes = CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(namedLibraryFailedText) + "|" + messageCaption);
    EXPECT_TRUE(FileExists(installed));
}

// ---- Failures of the launch ---------------------------------------------------

enum class Owner { kNoBox, kNone, kBackdrop };

// Declared ahead because the two types need each other: a case's set-up function takes the
// fixture, and the fixture takes the case as its parameter type.
class LaunchFailureTest;

// One way for the launch to fail. Both parameterised tests use the same row: interactively as it
// stands, and silently with the box replaced by a text for the debugger, so a new row is tested
// both ways.
struct LaunchFailureCase {
    const char *description;
    // Called before the archive is written and the launch begun. It may change the script, the
    // archive or the file on disk, and may append to `line`.
    std::function<void(LaunchFailureTest &, std::string &line)> setUp;
    std::vector<std::string> steps; // of an interactive run
    // kNoBox also means that a silent run sends nothing to the debugger; kNone is a box without an
    // owner window.
    Owner owner;
    int32_t status;
};

// Lets GoogleTest name a failing case by its description instead of dumping the struct's bytes.
std::ostream &operator<<(std::ostream &out, const LaunchFailureCase &c) { return out << c.description; }

// LaunchTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LaunchFailureTest : public LaunchTest, public ::testing::WithParamInterface<LaunchFailureCase> {
public:
    // The set-up functions are lambdas outside the class and cannot reach the fixture's protected
    // members, hence these public ways in.
    Archive &Payload() { return archive; }
    void KeepFile() { writeArchive = false; }
    std::string ArchivePath() const { return archivePath; }
    std::string Dir() const { return temp.path(); }

protected:
    // Runs the case's launch with `line` in front of what its set-up adds,
    // and checks what every failure of the launch leaves.
    void RunCase(std::string line) {
        const LaunchFailureCase &c = GetParam();
        // The case appends to the line, so "/S" stays in front of a DEL the case adds. Behind the
        // DEL it would be read as part of the redirection instead of as a switch.
        c.setUp(*this, line);
        EXPECT_EQ(Run(line), c.status);
        EXPECT_EQ(library().calls, 0);
        // None of the end steps ran: the work buffers are still locked. Yet
        // no temporary library is left behind.
        EXPECT_TRUE(CallsOf("GlobalUnlock").empty());
        EXPECT_FALSE(FileExists(Dir() + "/gantry0.dll"));
    }
};

TEST_P(LaunchFailureTest, InteractiveShowsTheBoxAndEndsWithItsStatus) {
    const LaunchFailureCase &c = GetParam();
    RunCase("");

    EXPECT_EQ(Steps(), c.steps);
    EXPECT_TRUE(CallsOf("OutputDebugString").empty());
    const std::vector<fake::Call> boxes = CallsOf("MessageBox");
    if (c.owner == Owner::kNoBox) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        const PlatHandle owner = c.owner == Owner::kBackdrop ? fake::windowHandle() : nullptr;
        EXPECT_EQ(boxes[0].args, (std::vector<intptr_t>{H(owner), MB_OK}));
        EXPECT_EQ(boxes[0].text, std::string(genericErrorText) + "|" + messageCaption);
    }
}

// Nobody may be there to close a box in a silent run: none is shown, the
// text goes to a debugger, and the status is the same as interactive.
TEST_P(LaunchFailureTest, SilentShowsNoBoxAndEndsWithTheSameStatus) {
    const LaunchFailureCase &c = GetParam();
    RunCase("/S");

    std::vector<std::string> expected = c.steps;
    // Silent and interactive runs must differ in this one step. Cases without a box have nothing
    // to replace, so for them both sequences are equal.
    std::replace(expected.begin(), expected.end(), std::string("MessageBox"),
                 std::string("OutputDebugString"));
    EXPECT_EQ(Steps(), expected);
    const std::vector<fake::Call> told = CallsOf("OutputDebugString");
    if (c.owner == Owner::kNoBox) {
        EXPECT_TRUE(told.empty());
    } else {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text, genericErrorText);
    }
}

using LT = LaunchFailureTest;
// Both work buffers are allocated before the header is read, so this is how far a launch gets when
// its header is cut short, and the common start of every later failure.
const std::vector<std::string> kToHeader = {"Startup", "GetModuleFileName", "FileOpen", "GlobalAlloc",
                                            "GlobalAlloc"};
std::vector<std::string> Then(std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// `steps` `times` over, then `tail`.
std::vector<std::string> Repeat(const std::vector<std::string> &steps, size_t times,
                                std::vector<std::string> tail) {
    std::vector<std::string> all;
    for (size_t i = 0; i < times; ++i) all.insert(all.end(), steps.begin(), steps.end());
    return Then(all, tail);
}

// The cases follow the launch's progress: each list ends at the step that fails, plus the report
// if there is one. The two window failures have none. A globalFailAfter of 2 lets both work
// buffers through and refuses the third allocation, the first entry's block.
INSTANTIATE_TEST_SUITE_P(Launcher, LaunchFailureTest,
                         ::
                             testing::Values(LaunchFailureCase{"archive cannot be opened",
                                                               [](LT &test, std::string &) {
                                                                   fake::script().moduleFileName =
                                                                       test.Dir() + "/missing.exe";
                                                               },
                                                               {"Startup", "GetModuleFileName", "FileOpen",
                                                                "MessageBox"},
                                                               Owner::kNone,
                                                               GANTRY_EXIT_ARCHIVE_OPEN},
                                             LaunchFailureCase{
                                                 "redirected archive cannot be opened",
                                                 [](LT &test, std::string &line) {
                                                     // The redirection itself is well formed, with offset
                                                     // 0 and a path, so the launch gets as far as
                                                     // FileOpen and fails there.
                                                     line += kDel + "0 " + test.Dir() + "/none.bin";
                                                 },
                                                 {"Startup", "GetModuleFileName", "FileOpen", "MessageBox"},
                                                 Owner::kNone,
                                                 GANTRY_EXIT_ARCHIVE_OPEN},
                                             LaunchFailureCase{"module name unavailable",
                                                               [](LT &, std::string &) {
                                                                   fake::script().moduleFileName = "";
                                                               },
                                                               {"Startup", "GetModuleFileName", "MessageBox"},
                                                               Owner::kNone,
                                                               GANTRY_EXIT_ARCHIVE_OPEN},
                                             LaunchFailureCase{"redirected path too long",
                                                               [](LT &, std::string &line) {
                                                                   // The path has 3 + 260 = 263 characters, more than
                                                                   // MAX_PATH allows. It is refused while the command
                                                                   // line is read, which is why no FileOpen follows.
                                                                   line += kDel + "0 C:\\" +
                                                                           std::string(260, 'p');
                                                               },
                                                               {"Startup", "GetModuleFileName", "MessageBox"},
                                                               Owner::kNone,
                                                               GANTRY_EXIT_ARCHIVE_OPEN},
                                             LaunchFailureCase{
                                                 "DEL without a space",
                                                 [](LT &, std::string &line) { line += kDel + "12"; },
                                                 {"Startup", "GetModuleFileName", "MessageBox"},
                                                 Owner::kNone,
                                                 GANTRY_EXIT_ARCHIVE_OPEN},
                                             LaunchFailureCase{"archive ends inside the header",
                                                               [](LT &test, std::string &) {
                                                                   Bytes bytes = test.Payload().Build();
                                                                   // Cuts the file 40 bytes into the payload, short of
                                                                   // the 81 that come before the first entry. KeepFile
                                                                   // is needed, or Run would write the whole archive
                                                                   // over it.
                                                                   bytes.resize(kTestPayloadOffset + 40);
                                                                   WriteFile(test.ArchivePath(), bytes);
                                                                   test.KeepFile();
                                                               },
                                                               Then(kToHeader, {"MessageBox"}), Owner::kNone,
                                                               GANTRY_EXIT_HEADER},
                                             LaunchFailureCase{
                                                 "class cannot be registered",
                                                 [](LT &, std::string &) { fake::script().classAtom = 0; },
                                                 Then(kToHeader, {"RegisterClass"}), Owner::kNoBox,
                                                 GANTRY_EXIT_WINDOW_CLASS},
                                             LaunchFailureCase{
                                                 "window cannot be created",
                                                 [](LT &, std::string &) {
                                                     fake::script().createWindowFails = true;
                                                 },
                                                 Then(kToHeader, {"RegisterClass", "CreateWindowEx"}),
                                                 Owner::kNoBox, GANTRY_EXIT_WINDOW},
                                             LaunchFailureCase{
                                                 "archive size differs",
                                                 [](LT &test, std::string &) {
                                                     // Gives the header an archive size that is not the
                                                     // file's. The comparison comes after the window is
                                                     // made, so the box has the backdrop as its owner.
                                                     test.Payload().header.sizeTable[13] = 12345;
                                                 },
                                                 Then(kToHeader,
                                                      {"RegisterClass", "CreateWindowEx", "MessageBox"}),
                                                 Owner::kBackdrop, GANTRY_EXIT_ARCHIVE_SIZE},
                                             LaunchFailureCase{
                                                 "first entry block cannot be had",
                                                 [](
                                                     LT &,
                                                     std::string &) { fake::script().globalFailAfter = 2; },
                                                 Then(kToHeader,
                                                      {"RegisterClass",
                                                       "CreateWindowEx", "GlobalAlloc", "MessageBox"}),
                                                 Owner::kBackdrop, GANTRY_EXIT_FIRST_BLOCK},
                                             LaunchFailureCase{"temporary file cannot be made",
                                                               [](LT &test, std::string &) {
                                                                   // No temporary folder is scripted here, unlike in
                                                                   // the test where the library moves there, so
                                                                   // GetTempPath is the last thing tried before the
                                                                   // box.
                                                                   fake::script().windowsDirectory =
                                                                       test.Dir() + "/no-such-dir";
                                                               },
                                                               Then(
                                                                   kToHeader,
                                                                   {"RegisterClass", "CreateWindowEx",
                                                                    "GlobalAlloc", "GetWindowsDirectory",
                                                                    "FileCreateNew", "FileAccess",
                                                                    "GetTempPath", "MessageBox"}),
                                                               Owner::kBackdrop, GANTRY_EXIT_TEMP_LIBRARY},
                                             LaunchFailureCase{"every temporary name taken",
                                                               [](LT &, std::string &) {
                                                                   // Made anew or not at all: a name that exists is never opened.
                                                                   fake::script().createNewOverride =
                                                                       [](const char *) { return -1; };
                                                                   // Every name counts as taken, so the launch goes on
                                                                   // to the next number instead of giving up the folder
                                                                   // at once. It makes 65536 attempts of two calls
                                                                   // each, 131072 steps in the list, and must then
                                                                   // stop.
                                                                   fake::script().accessOverride =
                                                                       [](const char *, int32_t) {
                                                                           return 0;
                                                                       };
                                                               },
                                                               Then(Then(kToHeader,
                                                                         {"RegisterClass", "CreateWindowEx",
                                                                          "GlobalAlloc",
                                                                          "GetWindowsDirectory"}),
                                                                    Repeat({"FileCreateNew", "FileAccess"},
                                                                           65536,
                                                                           {"GetTempPath", "MessageBox"})),
                                                               Owner::kBackdrop, GANTRY_EXIT_TEMP_LIBRARY},
                                             LaunchFailureCase{"no room for the temporary name",
                                                               [](LT &, std::string &) {
                                                                   // The folder alone has 243 characters. The launch
                                                                   // refuses it before building a name, so no
                                                                   // FileCreateNew appears between the two folder
                                                                   // queries.
                                                                   fake::script().windowsDirectory =
                                                                       "C:\\" + std::string(240, 'd');
                                                               },
                                                               Then(kToHeader,
                                                                    {"RegisterClass", "CreateWindowEx",
                                                                     "GlobalAlloc", "GetWindowsDirectory",
                                                                     "GetTempPath", "MessageBox"}),
                                                               Owner::kBackdrop, GANTRY_EXIT_TEMP_LIBRARY},
                                             LaunchFailureCase{
                                                 "Windows directory unavailable",
                                                 [](LT &,
                                                    std::string &) { fake::script().windowsDirectory = ""; },
                                                 Then(kToHeader,
                                                      {"RegisterClass", "CreateWindowEx", "GlobalAlloc",
                                                       "GetWindowsDirectory", "GetTempPath", "MessageBox"}),
                                                 Owner::kBackdrop, GANTRY_EXIT_TEMP_LIBRARY}));

// ---- Header flags that steer the launch ---------------------------------------

struct FlagsCase {
    const char *description;
    uint32_t flags;
    bool silent;
    bool palette;
    // What the library must find in the record's displayFlags. The header's own flags have to
    // arrive there unchanged beside it, unused bits included.
    uint32_t displayFlags;
};

std::ostream &operator<<(std::ostream &out, const FlagsCase &c) { return out << c.description; }

class LaunchFlagsTest : public LaunchTest, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(LaunchFlagsTest, PaletteAndDisplayFlags) {
    const FlagsCase &c = GetParam();
    archive.header.headerFlags = c.flags;

    Run(c.silent ? "/S" : "");

    ASSERT_EQ(library().calls, 1);
    EXPECT_EQ(library().recordAtEntry.displayFlags, c.displayFlags);
    EXPECT_EQ(library().recordAtEntry.headerFlags, c.flags);
    const std::vector<std::string> steps = Steps();
    const auto palette = std::find(steps.begin(), steps.end(), "CreatePalette");
    EXPECT_EQ(palette != steps.end(), c.palette);
    // The palette is made before the window exists.
    if (c.palette) {
        EXPECT_LT(palette - steps.begin(),
                  std::find(steps.begin(), steps.end(), "CreateWindowEx") - steps.begin());
    }
}

// The bits with no effect on the launch, 0xFFFEEE74 together. Left out are 0x1, 0x2, 0x8, 0x80,
// 0x100, 0x1000 and 0x10000. A bit that is given a meaning has to leave this mask, or the tests
// that use it fail.
constexpr uint32_t kUnusedBits = 0x4u | 0x70u | 0xE00u | 0xE000u | 0xFFFE0000u;

// Bit 0x80 asks for the palette, but a silent run makes none, nor does a header whose low two bits
// are 2: 0x82 has none, while 0x80, 0x81 and 0x83 have one. Bit 0x1000 alone sets displayFlags to
// 1 and does not affect the palette, as 0x1080 shows.
INSTANTIATE_TEST_SUITE_P(Launcher, LaunchFlagsTest,
                         ::testing::Values(FlagsCase{"no flags", 0x0, false, false, 0},
                                           FlagsCase{"palette, maximised", 0x80, false, true, 0},
                                           FlagsCase{"palette, banner", 0x81, false, true, 0},
                                           FlagsCase{"palette, left as created", 0x83, false, true, 0},
                                           FlagsCase{"palette, hidden mode: none", 0x82, false, false, 0},
                                           FlagsCase{"palette, silent: none", 0x80, true, false, 0},
                                           FlagsCase{"no ramp", 0x1000, false, false, 1},
                                           FlagsCase{"no ramp with palette", 0x1080, false, true, 1},
                                           FlagsCase{"unused bits", kUnusedBits, false, false, 0}));

TEST_F(LaunchTest, UnusedFlagBitsBehaveLikeNoFlags) {
    // Turns a whole run into text, one line a call, so that two runs can be compared in full and
    // not just by the steps Steps() keeps.
    auto runWith = [this](uint32_t flags) {
        archive.header.headerFlags = flags;
        Run();
        std::vector<std::string> described;
        for (const fake::Call &call : fake::calls()) {
            std::string line = call.name + "[" + call.text + "]";
            // Arguments that are not addresses of memory blocks or buffers.
            if (call.name == "CreateWindowEx" || call.name == "ShowWindow" || call.name == "SetWindowPos" ||
                call.name == "FileRead" || call.name == "FileWrite" || call.name == "FileSeek")
                for (intptr_t arg : call.args) line += " " + std::to_string(arg);
            described.push_back(line);
        }
        return described;
    };
    const std::vector<std::string> plain = runWith(0);
    // Copied before the restart, because the second run fills the same global record again.
    const uint32_t plainDisplay = installContext.displayFlags;
    // Needed so that the second log starts empty and the launcher's globals are fresh. `archive`
    // survives it, so the two runs differ in the header flags alone.
    Restart();
    const std::vector<std::string> unused = runWith(kUnusedBits);
    EXPECT_EQ(unused, plain);
    EXPECT_EQ(installContext.displayFlags, plainDisplay);
}

} // namespace
} // namespace launcher_test
