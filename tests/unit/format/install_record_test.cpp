// install_record_test.cpp: the install record an uninstaller works from:
// what the writer puts down reads back the same, a malformed record is
// refused line by line, and the scope rule keeps an uninstaller to what its
// own install could have made, whatever a damaged or planted record says.
#include <gtest/gtest.h>

#include <string>

#include "format/install_record.h"
#include "tests/unit/common/case_name.h"

namespace {

using testcommon::CaseName;

// Doubles as the recorded destination and as the folder the scope tests pass to CheckRecordScope,
// so a case breaks the match by changing the record alone.
const char kDestination[] = "C:\\Program Files\\Demo";

// A valid machine-wide record that the other tests start from and alter. perUser is not set here;
// the first test expects it to come out as "scope machine". It lists the folder before the one
// inside it, and the round-trip test expects that order back.
InstallRecord Example() {
    InstallRecord r;
    r.id = "Gantry.Demo";
    r.destination = kDestination;
    // RegistrationKey puts the id under the Uninstall key, so "Gantry.Demo" gives
    // Software\Microsoft\Windows\CurrentVersion\Uninstall\Gantry.Demo. The scope check compares
    // against the same key, so the id and the key have to change together.
    r.keys.push_back(RecordKey{false, RegistrationKey("Gantry.Demo")});
    r.folders = {"C:\\Program Files\\Demo", "C:\\Program Files\\Demo\\bin"};
    r.files = {"C:\\Program Files\\Demo\\readme.txt", "C:\\Program Files\\Demo\\bin\\tool.dll"};
    return r;
}

// Passes the length explicitly, so a NUL inside the text reaches the parser as data instead of
// ending the input.
RecordResult Parse(const std::string &text, InstallRecord *out, uint32_t *line) {
    std::string exact(text); // parsed by size: nothing beyond it is read
    return ParseInstallRecord(exact.data(), exact.size(), out, line);
}

TEST(InstallRecord, WritesTheAgreedLinesAndReadsThemBack) {
    const std::string text = WriteInstallRecord(Example());
    // The literal pins the file format itself: the order of the lines, one space after each key,
    // LF endings and the HKLM spelling of the machine root. A change in the writer that its own
    // parser would still accept fails here.
    EXPECT_EQ(text, "gantry-install-record 1\n"
                    "id Gantry.Demo\n"
                    "scope machine\n"
                    "destination C:\\Program Files\\Demo\n"
                    "registry HKLM Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gantry.Demo\n"
                    "folder C:\\Program Files\\Demo\n"
                    "folder C:\\Program Files\\Demo\\bin\n"
                    "file C:\\Program Files\\Demo\\readme.txt\n"
                    "file C:\\Program Files\\Demo\\bin\\tool.dll\n");
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kRecordOk) << line;
    // Writing the parsed record again compares every field the writer puts out, including those
    // without a check of their own below.
    EXPECT_EQ(WriteInstallRecord(back), text);
    EXPECT_EQ(back.files, Example().files);
    EXPECT_EQ(back.folders, Example().folders);
    ASSERT_EQ(back.keys.size(), 1u);
    EXPECT_FALSE(back.keys[0].perUser);
}

// Here "shortcut" is the unknown key: it stands between two required lines and is skipped without
// upsetting their order, as is the empty line. The text has no registry line either, so the parser
// does not insist on one.
TEST(InstallRecord, CrLfLinesAndUnknownKeysAreRead) {
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse("gantry-install-record 1\r\nid A\r\nscope user\r\nshortcut later\r\n"
                    "destination C:\\A\r\n\r\nfile C:\\A\\x\r\n",
                    &back, &line),
              kRecordOk);
    EXPECT_TRUE(back.perUser);
    EXPECT_EQ(back.files.size(), 1u);
}

struct ParseCase {
    const char *name;
    std::string body; // after the signature line
    RecordResult result;
    uint32_t line;
};

class RecordParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecordParseTest, RefusesWithTheLineAtFault) {
    InstallRecord out;
    // Starts at a number no case expects, so a parse that fails without setting the line is
    // noticed, even where the expected line is 0.
    uint32_t line = 99;
    EXPECT_EQ(Parse("gantry-install-record 1\n" + GetParam().body, &out, &line), GetParam().result);
    EXPECT_EQ(line, GetParam().line);
}

const std::string kHead = "id A\nscope machine\ndestination C:\\A\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordParseTest,
    ::testing::Values(
        ParseCase{"MissingId", "scope machine\ndestination C:\\A\n", kRecordMissingKey, 2},
        ParseCase{"MissingAtTheEnd", "id A\nscope machine\n", kRecordMissingKey, 0},
        ParseCase{"IdRepeated", "id A\nid A\n", kRecordBadOrder, 3},
        ParseCase{"FileBeforeFolder", kHead + "file C:\\A\\x\nfolder C:\\A\n", kRecordBadOrder, 6},
        ParseCase{"BadId", "id A B\n", kRecordBadField, 2},
        ParseCase{"BadScope", "id A\nscope all\n", kRecordBadField, 3},
        ParseCase{"RelativeDestination", "id A\nscope user\ndestination A\n", kRecordBadField, 4},
        ParseCase{"DotDotFile", kHead + "file C:\\A\\..\\Windows\\x.dll\n", kRecordBadField, 5},
        ParseCase{"SlashFile", kHead + "file C:\\A/x\n", kRecordBadField, 5},
        ParseCase{"EmptyComponent", kHead + "file C:\\A\\\\x\n", kRecordBadField, 5},
        ParseCase{"TrailingSeparator", kHead + "folder C:\\A\\\n", kRecordBadField, 5},
        ParseCase{"OtherRoot", kHead + "registry HKCR x\n", kRecordBadField, 5},
        ParseCase{"FileNoValue", kHead + "file\n", kRecordBadField, 5},
        ParseCase{"StrayCarriageReturn", kHead + "file C:\\A\\x\ry\n", kRecordBadCharacter, 5},
        // A value line: a key of the manifest's form, a tab, a name.
        ParseCase{"ValueWithoutName", kHead + "value HKLM Software\\Demo\n", kRecordBadField, 5},
        ParseCase{"ValueEmptyName", kHead + "value HKLM Software\\Demo\t\n", kRecordBadField, 5},
        ParseCase{"ValueEmptyKey", kHead + "value HKLM \tName\n", kRecordBadField, 5},
        ParseCase{"ValueKeyEndsInASeparator", kHead + "value HKLM Software\\\tName\n", kRecordBadField, 5},
        ParseCase{"ValueOtherRoot", kHead + "value HKCR Software\tName\n", kRecordBadField, 5},
        ParseCase{"ValueAfterAFolder", kHead + "folder C:\\A\nvalue HKLM Software\tName\n", kRecordBadOrder,
                  6},
        ParseCase{"ValueBeforeAValueKey", kHead + "value HKLM Software\tName\nvalue-key HKLM Software\n",
                  kRecordBadOrder, 6},
        // A prior-value line: a decimal type, hex bytes or "-", then a value line's key and name.
        ParseCase{"PriorNoType", kHead + "prior-value HKLM  61 Software\tName\n", kRecordBadField, 5},
        ParseCase{"PriorTypeNotDecimal", kHead + "prior-value HKLM 0x1 61 Software\tName\n", kRecordBadField,
                  5},
        ParseCase{"PriorTypeTooLarge", kHead + "prior-value HKLM 4294967296 61 Software\tName\n",
                  kRecordBadField, 5},
        ParseCase{"PriorOddHex", kHead + "prior-value HKLM 1 616 Software\tName\n", kRecordBadField, 5},
        ParseCase{"PriorUpperCaseHex", kHead + "prior-value HKLM 1 6A Software\tName\n", kRecordBadField, 5},
        ParseCase{"PriorNoBytes", kHead + "prior-value HKLM 1  Software\tName\n", kRecordBadField, 5},
        ParseCase{"PriorNoName", kHead + "prior-value HKLM 1 61 Software\n", kRecordBadField, 5},
        ParseCase{"PriorNoKey", kHead + "prior-value HKLM 1 61\n", kRecordBadField, 5},
        ParseCase{"PriorBeforeAValue",
                  kHead + "prior-value HKLM 1 - Software\tName\nvalue HKLM Software\tName\n", kRecordBadOrder,
                  6},
        ParseCase{"PriorAfterAFolder", kHead + "folder C:\\A\nprior-value HKLM 1 - Software\tName\n",
                  kRecordBadOrder, 6},
        // A path-entry line: a root and a folder that is one entry of the list.
        ParseCase{"PathEntryTwoEntries", kHead + "path-entry HKLM C:\\A;C:\\B\n", kRecordBadField, 5},
        ParseCase{"PathEntryQuoted", kHead + "path-entry HKLM \"C:\\A\"\n", kRecordBadField, 5},
        ParseCase{"PathEntryNoRoot", kHead + "path-entry C:\\A\n", kRecordBadField, 5},
        ParseCase{"PathEntryBeforeAPrior",
                  kHead + "path-entry HKLM C:\\A\nprior-value HKLM 1 - Software\tName\n", kRecordBadOrder, 6},
        ParseCase{"PathEntryAfterAFolder", kHead + "folder C:\\A\npath-entry HKLM C:\\A\n", kRecordBadOrder,
                  6}),
    CaseName());

// The signature is matched with its number, so a record that is valid in all else is refused when
// it says 2. Empty text counts as a bad signature, not as a missing key.
TEST(InstallRecord, RefusesAnotherSignatureOrANul) {
    InstallRecord out;
    uint32_t line = 0;
    EXPECT_EQ(Parse("gantry-install-record 2\n" + kHead, &out, &line), kRecordBadSignature);
    EXPECT_EQ(Parse("gantry-manifest 1\n", &out, &line), kRecordBadSignature);
    EXPECT_EQ(Parse("", &out, &line), kRecordBadSignature);
    // The length must be given, because a string built from the bare literal would end at the NUL.
    // It is 24 bytes for the signature line and 7 for "id A", the NUL, "B" and the line feed: 31.
    EXPECT_EQ(Parse(std::string("gantry-install-record 1\nid A\0B\n", 31), &out, &line), kRecordBadCharacter);
}

// One change to the example record and the verdict expected after it. The change is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct ScopeCase {
    const char *name;
    void (*change)(InstallRecord *);
    RecordResult result;
};

class RecordScopeTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(RecordScopeTest, KeepsToTheInstallsOwnThings) {
    // Each case gets a fresh record, so no change carries over to the next one.
    InstallRecord r = Example();
    GetParam().change(&r);
    // The only manifest value the check is told of. Its key, Software\Demo\Settings, decides which
    // value keys a record may list: that key and the ones above it.
    ManifestRegistryValue value{kRegistryString, "Software\\Demo\\Settings", "Path", "$DEST"};
    EXPECT_EQ(CheckRecordScope(r, kDestination, {value}), GetParam().result);
}

// Paths are compared by whole components and without regard to case. "C:\Program
// Files\Demo2\x.dll" begins with the text of the destination but is not inside it, so a bare
// prefix test would let it through. Folders have one more freedom than files: a parent of the
// destination is accepted, since an install may have had to create it, but a sibling is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordScopeTest,
    ::testing::Values(
        ScopeCase{"AsWritten", [](InstallRecord *) {}, kRecordOk},
        ScopeCase{"FoldersCaseAside", [](InstallRecord *r) { r->destination = "c:\\PROGRAM FILES\\demo"; },
                  kRecordOk},
        ScopeCase{"ParentsCreatedToReachIt",
                  [](InstallRecord *r) { r->folders.insert(r->folders.begin(), "C:\\Program Files"); },
                  kRecordOk},
        ScopeCase{"AnotherFolder", [](InstallRecord *r) { r->destination = "C:\\Windows"; }, kRecordOutside},
        ScopeCase{"FileOutside",
                  [](InstallRecord *r) { r->files.push_back("C:\\Windows\\system32\\kernel32.dll"); },
                  kRecordOutside},
        ScopeCase{"FileBesideWithACommonPrefix",
                  [](InstallRecord *r) { r->files.push_back("C:\\Program Files\\Demo2\\x.dll"); },
                  kRecordOutside},
        ScopeCase{"TheDestinationAsAFile", [](InstallRecord *r) { r->files.push_back(kDestination); },
                  kRecordOutside},
        ScopeCase{"TheUninstallerAsAFile",
                  [](InstallRecord *r) { r->files.push_back("C:\\Program Files\\Demo\\UNINSTALL.EXE"); },
                  kRecordOutside},
        ScopeCase{"ASiblingFolder",
                  [](InstallRecord *r) { r->folders.push_back("C:\\Program Files\\Other"); }, kRecordOutside},
        ScopeCase{"AnotherKey", [](InstallRecord *r) { r->keys[0].key = "Software\\Classes"; },
                  kRecordOutside},
        ScopeCase{"AnotherProductsKey", [](InstallRecord *r) { r->keys[0].key = RegistrationKey("Other"); },
                  kRecordOutside},
        ScopeCase{"KeyUnderTheOtherRoot", [](InstallRecord *r) { r->keys[0].perUser = true; },
                  kRecordOutside},
        // Value keys: a manifest value's key or one above it, in the record's scope.
        ScopeCase{"ValueKeyAndItsParent",
                  [](InstallRecord *r) {
                      // The value's own key and its parent, the former in other letter case: both
                      // lie on the path down to Software\Demo\Settings.
                      r->valueKeys = {{false, "Software\\Demo"}, {false, "software\\demo\\Settings"}};
                  },
                  kRecordOk},
        ScopeCase{"ValueKeyNoValueNames",
                  [](InstallRecord *r) {
                      r->valueKeys = {{false, "Software\\Classes"}};
                  },
                  kRecordOutside},
        ScopeCase{"ValueKeyBelowAValuesKey",
                  [](InstallRecord *r) {
                      // The rule runs upwards only: a key below the value's key is refused,
                      // although it starts with the whole of that key.
                      r->valueKeys = {{false, "Software\\Demo\\Settings\\More"}};
                  },
                  kRecordOutside},
        ScopeCase{"ValueKeyWithACommonPrefix",
                  [](InstallRecord *r) {
                      // "Software\Dem" is a prefix of the text "Software\Demo\Settings" but not a
                      // key above it, so the match has to end at a separator.
                      r->valueKeys = {{false, "Software\\Dem"}};
                  },
                  kRecordOutside},
        ScopeCase{"ValueKeyUnderTheOtherRoot",
                  [](InstallRecord *r) {
                      r->valueKeys = {{true, "Software\\Demo"}};
                  },
                  kRecordOutside},
        // Value lines: in the record's scope, outside the registration key.
        ScopeCase{"ValuesAnywhereElse",
                  [](InstallRecord *r) {
                      // The Run value is not among the manifest values passed to the check and is
                      // still accepted. Value lines are held to the root and kept out of the
                      // registration key, while value keys must also fit the manifest.
                      r->values = {{false, "Software\\Demo\\Settings", "Path"},
                                   {false, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Demo"}};
                  },
                  kRecordOk},
        ScopeCase{"ValueUnderTheOtherRoot",
                  [](InstallRecord *r) {
                      r->values = {{true, "Software\\Demo\\Settings", "Path"}};
                  },
                  kRecordOutside},
        ScopeCase{"ValueInTheRegistrationKey",
                  [](InstallRecord *r) {
                      // Written all in lower case to show that the registration key is recognised
                      // whatever its letter case.
                      r->values = {{false,
                                    "software\\microsoft\\windows\\currentversion\\uninstall\\gantry.demo",
                                    "DisplayName"}};
                  },
                  kRecordOutside},
        ScopeCase{"ValueBelowTheRegistrationKey",
                  [](InstallRecord *r) {
                      // The exclusion covers the whole tree under the registration key, not just
                      // the key itself.
                      r->values = {{false, RegistrationKey("Gantry.Demo") + "\\Sub", "X"}};
                  },
                  kRecordOutside},
        // Prior values: only of a value the record says the install wrote.
        ScopeCase{"PriorOfAWrittenValue",
                  [](InstallRecord *r) {
                      r->values = {{false, "Software\\Demo\\Settings", "Path"}};
                      // Pairs with the value above although key and name differ in case: "PATH"
                      // stands for "Path", as registry names ignore case.
                      r->priorValues = {{false, "software\\demo\\settings", "PATH", 1, "x"}};
                  },
                  kRecordOk},
        ScopeCase{"PriorOfAValueNotWritten",
                  [](InstallRecord *r) {
                      r->values = {{false, "Software\\Demo\\Settings", "Path"}};
                      // The key matches a written value but the name does not, and the key alone
                      // is not enough.
                      r->priorValues = {{false, "Software\\Demo\\Settings", "Other", 1, "x"}};
                  },
                  kRecordOutside},
        ScopeCase{"PathEntryOfTheScope",
                  [](InstallRecord *r) {
                      r->pathEntries = {{false, "C:\\Program Files\\Demo\\bin"}};
                  },
                  kRecordOk},
        ScopeCase{"PathEntryUnderTheOtherRoot",
                  [](InstallRecord *r) {
                      // The same folder as in the accepted case before it, so the root alone
                      // causes the refusal: this record is machine-wide and the entry is per-user.
                      r->pathEntries = {{true, "C:\\Program Files\\Demo\\bin"}};
                  },
                  kRecordOutside},
        ScopeCase{"PriorUnderTheOtherRoot",
                  [](InstallRecord *r) {
                      r->values = {{false, "Software\\Demo\\Settings", "Path"}};
                      // Key and name match the written value and only the root differs, so the
                      // root has to agree as well.
                      r->priorValues = {{true, "Software\\Demo\\Settings", "Path", 1, "x"}};
                  },
                  kRecordOutside}),
    CaseName());

TEST(InstallRecord, ValueKeysComeAfterTheRegistrationAndReadBack) {
    InstallRecord r = Example();
    // The second key ends in the two UTF-8 bytes of an accented e, which must come back unchanged.
    r.valueKeys = {{false, "Software\\Demo"}, {false, "Software\\Demo\\Caf\xC3\xA9"}};
    const std::string text = WriteInstallRecord(r);
    const size_t registration = text.find("registry HKLM"),
                 valueKey = text.find("value-key HKLM Software\\Demo\n");
    // Stops the test here, since the order checks below mean nothing if the line was not found.
    ASSERT_NE(valueKey, std::string::npos) << text;
    EXPECT_LT(registration, valueKey);
    EXPECT_LT(valueKey, text.find("folder "));
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kRecordOk) << line;
    ASSERT_EQ(back.valueKeys.size(), 2u);
    EXPECT_EQ(back.valueKeys[1].key, "Software\\Demo\\Caf\xC3\xA9");
    EXPECT_EQ(WriteInstallRecord(back), text);
    // After the folders it is out of order.
    EXPECT_EQ(Parse(WriteInstallRecord(Example()) + "value-key HKLM Software\\Demo\n", &back, &line),
              kRecordBadOrder);
}

// ---- Shortcuts --------------------------------------------------------------

const char kStartMenu[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
// Together with kStartMenu, the shell folders the link tests hand to the scope check. Both lie
// outside kDestination, so nothing in them is allowed by the destination rule.
const char kDesktop[] = "C:\\Users\\Public\\Desktop";

// Adds one link under each shell folder, and the Start Menu folder that holds the first. That
// folder is outside the destination and is accepted only because a recorded link lies in it. The
// second link ends in ".LNK" so that the extension is tried in capitals too.
InstallRecord WithShortcuts() {
    InstallRecord r = Example();
    r.folders.push_back(std::string(kStartMenu) + "\\Programs\\Demo");
    r.shortcuts = {std::string(kStartMenu) + "\\Programs\\Demo\\Demo.lnk",
                   std::string(kDesktop) + "\\Caf\xC3\xA9.LNK"};
    return r;
}

TEST(InstallRecord, LinksComeLastAndReadBack) {
    const InstallRecord r = WithShortcuts();
    const std::string text = WriteInstallRecord(r);
    const size_t link =
        text.find("link C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Demo\\Demo.lnk\n");
    ASSERT_NE(link, std::string::npos) << text;
    // Searches from the end, so the last file line, not just the first, must come before the link.
    EXPECT_LT(text.rfind("file "), link);
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kRecordOk) << line;
    EXPECT_EQ(back.shortcuts, r.shortcuts);
    EXPECT_EQ(WriteInstallRecord(back), text);
    // A file after a link is out of order; a link must be a plain absolute path.
    EXPECT_EQ(Parse(text + "file C:\\Program Files\\Demo\\x\n", &back, &line), kRecordBadOrder);
    // Links may repeat, so a further one is in order here and the refusal comes from its path, not
    // its place.
    EXPECT_EQ(Parse(text + "link Demo.lnk\n", &back, &line), kRecordBadField);
    EXPECT_EQ(Parse(text + "link C:\\Users\\..\\Windows\\x.lnk\n", &back, &line), kRecordBadField);
}

struct LinkScopeCase {
    const char *name;
    void (*change)(InstallRecord *);
    RecordResult result;
};

class RecordLinkScopeTest : public ::testing::TestWithParam<LinkScopeCase> {};

TEST_P(RecordLinkScopeTest, KeepsLinksToTheShellFolders) {
    InstallRecord r = WithShortcuts();
    GetParam().change(&r);
    // No manifest values are needed because the record lists no value keys. The shell folders are
    // the fourth argument, and links are judged against them.
    EXPECT_EQ(CheckRecordScope(r, kDestination, {}, {kStartMenu, kDesktop}), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordLinkScopeTest,
    ::testing::Values(
        LinkScopeCase{"AsWritten", [](InstallRecord *) {}, kRecordOk},
        LinkScopeCase{"TheStartMenuItselfMade", [](InstallRecord *r) { r->folders.push_back(kStartMenu); },
                      kRecordOk},
        LinkScopeCase{"LinkOutsideTheShellFolders",
                      [](InstallRecord *r) { r->shortcuts.push_back("C:\\Users\\Other\\Desktop\\x.lnk"); },
                      kRecordOutside},
        LinkScopeCase{"LinkBesideWithACommonPrefix",
                      [](InstallRecord *r) { r->shortcuts.push_back("C:\\Users\\Public\\Desktop2\\x.lnk"); },
                      kRecordOutside},
        LinkScopeCase{"NotALink",
                      [](InstallRecord *r) { r->shortcuts.push_back(std::string(kDesktop) + "\\notes.txt"); },
                      kRecordOutside},
        LinkScopeCase{"TheShellFolderAsALink", [](InstallRecord *r) { r->shortcuts.push_back(kDesktop); },
                      kRecordOutside},
        LinkScopeCase{
            "AFolderWithoutALinkInIt",
            [](InstallRecord *r) { r->folders.push_back(std::string(kStartMenu) + "\\Programs\\Other"); },
            kRecordOutside},
        LinkScopeCase{"AFolderAboveTheShellFolder",
                      [](InstallRecord *r) { r->folders.push_back("C:\\ProgramData\\Microsoft"); },
                      kRecordOutside},
        LinkScopeCase{"LinkAsAFile",
                      [](InstallRecord *r) { r->files.push_back(std::string(kDesktop) + "\\x.lnk"); },
                      kRecordOutside}),
    CaseName());

// With the shell folders left out, a record with links is refused instead of its links going
// unchecked. One without links passes, so callers need the folders only when there are links to
// judge.
TEST(InstallRecord, LinksNeedTheShellFoldersToBeKnown) {
    EXPECT_EQ(CheckRecordScope(WithShortcuts(), kDestination), kRecordOutside);
    EXPECT_EQ(CheckRecordScope(Example(), kDestination), kRecordOk);
}

// Value lines follow the value keys, and a name keeps every byte after the
// tab: spaces, backslashes, tabs and UTF-8.
TEST(InstallRecord, ValuesComeAfterTheValueKeysAndReadBackWholeNames) {
    InstallRecord r = Example();
    r.valueKeys = {{false, "Software\\Demo"}};
    // The second name holds a backslash, a tab, a space and UTF-8. The line is split at its first
    // tab, so later tabs belong to the name; a key could not contain one.
    r.values = {{false, "Software\\Demo", "Install Path"},
                {false, "Software\\Demo", "a\\b\tc caf\xC3\xA9"},
                {false, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Demo"}};
    const std::string text = WriteInstallRecord(r);
    const size_t valueKey = text.find("value-key HKLM Software\\Demo\n"),
                 value = text.find("value HKLM Software\\Demo\tInstall Path\n");
    ASSERT_NE(value, std::string::npos) << text;
    EXPECT_LT(valueKey, value);
    EXPECT_LT(value, text.find("folder "));
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kRecordOk) << line;
    // Must stop the test on a mismatch, because the loop indexes three elements.
    ASSERT_EQ(back.values.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(back.values[i].perUser);
        EXPECT_EQ(back.values[i].key, r.values[i].key);
        EXPECT_EQ(back.values[i].name, r.values[i].name);
    }
    EXPECT_EQ(WriteInstallRecord(back), text);
    // The manifest value here sits in Software\Demo itself, which is what makes the record's one
    // value key acceptable. The Run value again passes without a manifest entry.
    EXPECT_EQ(
        CheckRecordScope(back, kDestination, {{kRegistryString, "Software\\Demo", "Install Path", "x"}}),
        kRecordOk);
}

// Prior values follow the value lines and give back every byte (a NUL, a
// high byte, none at all) and a key with spaces, a name with a tab.
TEST(InstallRecord, PriorValuesComeAfterTheValuesAndReadBackEveryByte) {
    InstallRecord r = Example();
    r.values = {{false, "SYSTEM\\Session Manager\\Environment", "Path"}, {false, "Software\\Demo", "a\tb"}};
    // The length 5 keeps the bytes after the NUL: 43 00 3a ff 01, written as "43003aff01". The
    // second entry has no bytes, which the writer shows as "-" because an empty field is refused
    // by the parser. Its type is the largest 32-bit number and must not turn negative or be cut
    // short on the way.
    r.priorValues = {
        {false, "SYSTEM\\Session Manager\\Environment", "Path", 2, std::string("C\0:\xFF\x01", 5)},
        {false, "Software\\Demo", "a\tb", 4294967295u, ""}};
    const std::string text = WriteInstallRecord(r);
    // The key contains a space, so the reader has to take everything after the hex field up to the
    // tab as the key, not stop at the next space.
    EXPECT_NE(text.find("prior-value HKLM 2 43003aff01 SYSTEM\\Session Manager\\Environment\tPath\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("prior-value HKLM 4294967295 - Software\\Demo\ta\tb\n"), std::string::npos) << text;
    // The search text cannot match inside a prior-value line, where the type and the bytes stand
    // between the root and the key.
    EXPECT_LT(text.find("value HKLM Software\\Demo"), text.find("prior-value "));
    EXPECT_LT(text.find("prior-value "), text.find("folder "));
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kRecordOk) << line;
    ASSERT_EQ(back.priorValues.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.priorValues[i].key, r.priorValues[i].key);
        EXPECT_EQ(back.priorValues[i].name, r.priorValues[i].name);
        EXPECT_EQ(back.priorValues[i].type, r.priorValues[i].type);
        // Compares length as well as content, so data cut off at the NUL would fail.
        EXPECT_EQ(back.priorValues[i].data, r.priorValues[i].data);
    }
    EXPECT_EQ(WriteInstallRecord(back), text);
}

// PATH entries follow the prior values and come back as written.
TEST(InstallRecord, PathEntriesComeBeforeTheFoldersAndReadBack) {
    InstallRecord r = Example();
    r.perUser = true;
    // The scope and the key's root are separate fields and are switched together, since a per-user
    // record with a machine key would contradict itself.
    r.keys[0].perUser = true;
    // The second entry begins with an environment variable and contains a space. It is stored
    // unexpanded, and the parser takes it although it is not an absolute path, which a link has to
    // be.
    r.pathEntries = {{true, "C:\\Program Files\\Demo\\bin"}, {true, "%USERPROFILE%\\Demo Tools"}};
    const std::string text = WriteInstallRecord(r);
    // The search text runs across the line break, so it proves both the HKCU root and that the
    // first folder line follows the last entry directly.
    EXPECT_NE(text.find("path-entry HKCU %USERPROFILE%\\Demo Tools\nfolder "), std::string::npos) << text;
    InstallRecord back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kRecordOk) << line;
    ASSERT_EQ(back.pathEntries.size(), 2u);
    EXPECT_EQ(back.pathEntries[1].key, "%USERPROFILE%\\Demo Tools");
    EXPECT_TRUE(back.pathEntries[1].perUser);
    EXPECT_EQ(WriteInstallRecord(back), text);
}

} // namespace
