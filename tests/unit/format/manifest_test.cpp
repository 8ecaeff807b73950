// manifest_test.cpp: the install manifest's one writer and reader, as
// gantry-pack writes and inspects it and the standard installer library reads
// it. Every parse gets an exact-size heap copy of its text, so a read one
// byte past the given size is caught by the address sanitizer. The path rule
// alone is tested in install_path_test.cpp; here only how the reader applies
// it, line by line and across the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/manifest.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/format/manifest_fixture.h"

namespace {

using manifesttest::kHead;
using manifesttest::kTail;
using manifesttest::Parse;
using testcommon::CaseName;

// Feeds texts to the manifest reader and Manifest values to the writer, and checks the fields, the
// reported fault and its line. kExample is the anchor: it is read field by field, turned by
// Replace, WithLine and WithoutLastNewline into variants that must read alike, cut into prefixes,
// and expected byte for byte from WriteManifest. The refusal tables mostly put a line or two after
// kHead, so their fault is due at kTail or the line after it; cases that break the head spell it
// out and give plain line numbers. Each test builds its own Manifest, so the tests can run in any
// order.
const char kExample[] = "gantry-manifest 1\n"
                        "title Gantry Demo\n"
                        "destination C:\\Program Files\\Gantry Demo\n"
                        "run-after notepad.exe $DEST\\readme.txt\n"
                        "header-length 81\n"
                        "layout raw\n"
                        "volume 2 52344\n"
                        "file 0 1234 5678 cbf43926 readme.txt\n"
                        "file 1234 60000 200000 0a1b2c3d bin\\tool.dll\n";

// The lines every manifest below needs before its own lines.

TEST(ManifestParse, ReadsEveryFieldOfTheExample) {
    Manifest m;
    // ASSERT rather than EXPECT, because the fields mean nothing after a failed parse; the size
    // checks further down guard the indexing behind them in the same way.
    ASSERT_EQ(Parse(kExample, &m), kManifestOk);
    EXPECT_EQ(m.title, "Gantry Demo");
    EXPECT_EQ(m.destination, "C:\\Program Files\\Gantry Demo");
    EXPECT_TRUE(m.hasRunAfter);
    EXPECT_EQ(m.runAfter, "notepad.exe $DEST\\readme.txt");
    // kExample has a run-after line but no run-after-silent line, so the flag must come out false
    // on its own.
    EXPECT_FALSE(m.runAfterSilent);
    EXPECT_EQ(m.headerLength, 81u);
    EXPECT_FALSE(m.zipLayout);
    ASSERT_EQ(m.volumes.size(), 1u);
    EXPECT_EQ(m.volumes[0].number, 2u);
    EXPECT_EQ(m.volumes[0].start, 52344u);
    ASSERT_EQ(m.files.size(), 2u);
    EXPECT_EQ(m.files[0].offset, 0u);
    EXPECT_EQ(m.files[0].stored, 1234u);
    EXPECT_EQ(m.files[0].size, 5678u);
    EXPECT_EQ(m.files[0].crc, 0xcbf43926u);
    EXPECT_EQ(m.files[0].path, "readme.txt");
    // In this example the second entry begins where the stored bytes of the first end: 0 + 1234 =
    // 1234. The 5678 of the first file is its full size and plays no part in offsets.
    EXPECT_EQ(m.files[1].offset, 1234u);
    EXPECT_EQ(m.files[1].crc, 0x0a1b2c3du);
    EXPECT_EQ(m.files[1].path, "bin\\tool.dll");
}

// Texts that must read the same as kExample: line-end variants and lines a
// reader has to pass over.
struct EquivalentCase {
    // Becomes part of the test's name through CaseName(), so it must be unique within its
    // instantiation and hold only letters, digits and underscores, as gtest demands.
    const char *name;
    std::string text;
};

class ManifestEquivalent : public ::testing::TestWithParam<EquivalentCase> {};

// Parses kExample next to the variant and compares the two results, so the expected values are
// kept in kExample alone. A variant with an added line passes only if the reader drops that line
// and leaves the fields around it untouched.
TEST_P(ManifestEquivalent, ReadsLikeTheExample) {
    Manifest expected, m;
    ASSERT_EQ(Parse(kExample, &expected), kManifestOk);
    ASSERT_EQ(Parse(GetParam().text, &m), kManifestOk);
    EXPECT_EQ(m.title, expected.title);
    EXPECT_EQ(m.destination, expected.destination);
    EXPECT_EQ(m.runAfter, expected.runAfter);
    // Must stop the test on a mismatch, since the loop indexes both vectors with one counter.
    ASSERT_EQ(m.files.size(), expected.files.size());
    for (size_t i = 0; i < m.files.size(); ++i) {
        EXPECT_EQ(m.files[i].path, expected.files[i].path);
        EXPECT_EQ(m.files[i].crc, expected.files[i].crc);
        EXPECT_EQ(m.files[i].stored, expected.files[i].stored);
    }
    ASSERT_EQ(m.volumes.size(), expected.volumes.size());
}

std::string Replace(std::string s, const std::string &from, const std::string &to) {
    // Steps past the inserted text, not just past the match; otherwise turning "\n" into "\r\n"
    // would find its own "\n" again and never finish. In "a\nb" the match is at 1, the text
    // becomes "a\r\nb" and the search goes on at 3. An empty from would match at each position and
    // loop forever, so callers must pass some text.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

TEST(ManifestParse, RunAfterSilentFollowsRunAfter) {
    Manifest m;
    // "header-length" occurs once in kExample, right after the run-after line, so this puts the
    // new line between the two. Behind header-length it would be refused, as
    // RunAfterSilentAfterHeaderLength shows.
    const std::string text = Replace(kExample, "header-length", "run-after-silent 1\nheader-length");
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    EXPECT_TRUE(m.runAfterSilent);
    EXPECT_EQ(m.runAfter, "notepad.exe $DEST\\readme.txt");
}

// Relies on kExample ending in a bare "\n"; the CRLF variant is made from this result afterwards,
// so that pop_back never has to remove two characters.
std::string WithoutLastNewline() {
    std::string s = kExample;
    s.pop_back();
    return s;
}

// Inserts line below the first line of kExample that contains after. The caller supplies the
// line's own newline, or it would run into the next line.
std::string WithLine(const std::string &after, const std::string &line) {
    std::string s = kExample;
    size_t pos = s.find(after);
    // after must occur in kExample: if it did not, find would give npos both times, the + 1 would
    // wrap to 0, and the line would land in front of the signature.
    pos = s.find('\n', pos) + 1;
    return s.insert(pos, line);
}

// Both line ends are accepted, and so is a lone CR as the very last byte, though a CR inside a
// line is refused (StrayCr). An unknown key is passed over with or without a value, even between
// two file lines, which is what lets a later writer add keys without breaking this reader.
INSTANTIATE_TEST_SUITE_P(
    Variants, ManifestEquivalent,
    ::testing::Values(EquivalentCase{"NoTrailingNewline", WithoutLastNewline()},
                      EquivalentCase{"CrLf", Replace(kExample, "\n", "\r\n")},
                      EquivalentCase{"CrLfNoTrailingNewline", Replace(WithoutLastNewline(), "\n", "\r\n")},
                      EquivalentCase{"FinalCrWithoutNewline", WithoutLastNewline() + "\r"},
                      EquivalentCase{"UnknownKeyAfterTitle", WithLine("title", "icon setup.ico\n")},
                      EquivalentCase{"UnknownKeyAmongFiles", WithLine("file 0", "checksum-sha256 0 abc\n")},
                      EquivalentCase{"UnknownKeyWithoutValue", WithLine("layout", "compact\n")},
                      EquivalentCase{"BlankLine", WithLine("layout", "\n")},
                      EquivalentCase{"BlankLineAtEnd", std::string(kExample) + "\n"}),
    CaseName());

// kHead alone is a complete manifest: run-after, volume and file lines can all be missing, and the
// lists then stay empty.
TEST(ManifestParse, OptionalPartsMayBeAbsent) {
    Manifest m;
    ASSERT_EQ(Parse(kHead, &m), kManifestOk);
    EXPECT_FALSE(m.hasRunAfter);
    EXPECT_TRUE(m.volumes.empty());
    EXPECT_TRUE(m.files.empty());
}

TEST(ManifestParse, RestOfLineFieldsKeepTheirSpaces) {
    Manifest m;
    // The path is whatever follows the fourth field's single space, so spaces inside it do not
    // start another field. The space before ".txt" must survive as well.
    ASSERT_EQ(Parse(std::string(kHead) + "file 0 10 0 00000000 My Docs\\read me .txt\n", &m), kManifestOk);
    ASSERT_EQ(m.files.size(), 1u);
    EXPECT_EQ(m.files[0].path, "My Docs\\read me .txt");
}

// Covers the upper end of each range: header length 340, volume 99 and 4294967295, the largest
// 32-bit value. An entry at offset 0 with 4294967295 stored bytes ends exactly on that limit and
// is allowed; EntryEndOver32Bits goes one byte further and is not. Volume numbers may also skip,
// here from 2 to 99.
TEST(ManifestParse, ZipLayoutAndLargestValues) {
    Manifest m;
    std::string text = "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 340\nlayout zip\n"
                       "volume 2 1\nvolume 99 4294967295\n"
                       "file 0 4294967295 4294967295 ffffffff a/b/c\n";
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    EXPECT_TRUE(m.zipLayout);
    EXPECT_EQ(m.headerLength, 340u);
    EXPECT_EQ(m.volumes[1].number, 99u);
    EXPECT_EQ(m.volumes[1].start, 4294967295u);
    EXPECT_EQ(m.files[0].size, 4294967295u);
    EXPECT_EQ(m.files[0].crc, 0xffffffffu);
}

TEST(ManifestParse, VolumeTwoMayBeginAtTheFilesBase) {
    // Volume 1 then holds the launcher's own entries and no installed file.
    Manifest m;
    // Start 0 is allowed for the first volume line only, because later starts must be larger;
    // VolumeStartZeroTwice is the refused counterpart. The file at 200 with 300 stored bytes
    // begins after volume 3's start of 100.
    std::string text = "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 81\nlayout raw\n"
                       "volume 2 0\nvolume 3 100\nfile 0 200 300 00000000 a\n";
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    ASSERT_EQ(m.volumes.size(), 2u);
    EXPECT_EQ(m.volumes[0].start, 0u);
    EXPECT_EQ(m.volumes[1].start, 100u);
}

// Texts that must be refused, with the reason and the line at fault.
struct RejectCase {
    const char *name;
    // A std::string rather than a C string, so that a case can carry a NUL byte within its text.
    std::string text;
    ManifestResult result;
    // Counted from 1. It is 0 when the fault belongs to no single line, as with an empty text or a
    // required key still missing at the end.
    uint32_t line;
};

class ManifestReject : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ManifestReject, IsRefused) {
    Manifest m;
    uint32_t line = 12345;
    EXPECT_EQ(Parse(GetParam().text, &m, &line), GetParam().result);
    EXPECT_EQ(line, GetParam().line);
}

// kHead holds the required lines, and kTail is the number of the first line after them, so a fault
// in the first line of tail is expected at kTail and one in the second at kTail + 1.
std::string Head(const std::string &tail) { return std::string(kHead) + tail; }

INSTANTIATE_TEST_SUITE_P(
    Signature, ManifestReject,
    ::testing::Values(RejectCase{"Empty", "", kManifestEmpty, 0},
                      RejectCase{"OtherFormat", "PK\003\004", kManifestBadSignature, 1},
                      RejectCase{"SignatureOnlyNoVersion", "gantry-manifest", kManifestBadSignature, 1},
                      RejectCase{"SignatureEmptyVersion", "gantry-manifest \n", kManifestBadSignature, 1},
                      RejectCase{"SignatureTwoSpaces", "gantry-manifest  1\n", kManifestBadSignature, 1},
                      RejectCase{"LeadingBlankLine", std::string("\n") + kHead, kManifestBadSignature, 1},
                      RejectCase{"Version2", "gantry-manifest 2\ntitle T\n", kManifestBadVersion, 1},
                      RejectCase{"SignatureOnly", "gantry-manifest 1\n", kManifestMissingKey, 0},
                      RejectCase{"NoLayout", "gantry-manifest 1\ntitle T\ndestination D\nheader-length 81\n",
                                 kManifestMissingKey, 0},
                      RejectCase{"NulByte", Head(std::string("file 0 1 1 00000000 a\0b\n", 24)),
                                 kManifestBadCharacter, kTail},
                      RejectCase{"StrayCr", Head("file 0 1 1 00000000 a\rb\n"), kManifestBadCharacter,
                                 kTail}),
    CaseName());

// A field that is absent and one that is there but empty can differ. "file 0 10 20 00000000"
// without a final space has no path field and gives kManifestBadField, while the same line with
// the space has an empty path and gives kManifestBadPath. FileCutInCrc also ends before the path,
// so the missing field is reported rather than the short checksum. Layout names are matched by
// case, so "Raw" is not "raw".
INSTANTIATE_TEST_SUITE_P(
    TruncatedLines, ManifestReject,
    ::testing::Values(RejectCase{"TitleKeyOnly", "gantry-manifest 1\ntitle\n", kManifestBadField, 2},
                      RejectCase{"TitleEmpty", "gantry-manifest 1\ntitle \n", kManifestBadField, 2},
                      RejectCase{"TitleCutAtEnd", "gantry-manifest 1\ntitle", kManifestBadField, 2},
                      RejectCase{"HeaderLengthCut",
                                 "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length",
                                 kManifestBadField, 4},
                      RejectCase{"LayoutMissing",
                                 "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 81\n",
                                 kManifestMissingKey, 0},
                      RejectCase{"VolumeOneField", Head("volume 2\n"), kManifestBadField, kTail},
                      RejectCase{"VolumeExtraField", Head("volume 2 10 x\n"), kManifestBadField, kTail},
                      RejectCase{"FileNoPath", Head("file 0 10 20 00000000"), kManifestBadField, kTail},
                      RejectCase{"FileCutInCrc", Head("file 0 10 20 0000"), kManifestBadField, kTail},
                      RejectCase{"FileCutInNumbers", Head("file 0 10"), kManifestBadField, kTail},
                      RejectCase{"FileEmptyPath", Head("file 0 10 20 00000000 \n"), kManifestBadPath, kTail},
                      RejectCase{"LayoutUnknown",
                                 "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 81\n"
                                 "layout Raw\n",
                                 kManifestBadField, 5}),
    CaseName());

// Numbers are plain decimal digits that fit 32 bits: 4294967296 is one too many, and so is an
// entry end of 4294967295 + 1. One space parts the fields, so a double space leaves an empty
// number. The limits sit next to values accepted elsewhere: header length 80 and 341 against 81
// and 340, volume 1 and 100 against 2 and 99. Volume numbers and starts must both rise strictly,
// and the later line is blamed. A checksum is exactly eight lowercase hex digits; the short case
// has seven and the long one nine.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ManifestReject,
    ::testing::Values(
        RejectCase{"Negative", Head("file -1 10 20 00000000 a\n"), kManifestBadNumber, kTail},
        RejectCase{"Plus", Head("file +1 10 20 00000000 a\n"), kManifestBadNumber, kTail},
        RejectCase{"Letters", Head("file 12a 10 20 00000000 a\n"), kManifestBadNumber, kTail},
        RejectCase{"Hex", Head("file 0x10 10 20 00000000 a\n"), kManifestBadNumber, kTail},
        RejectCase{"Over32Bits", Head("file 0 4294967296 20 00000000 a\n"), kManifestBadNumber, kTail},
        RejectCase{"ManyDigits", Head("file 0 10 99999999999999999999999 00000000 a\n"), kManifestBadNumber,
                   kTail},
        RejectCase{"DoubleSpace", Head("file 0  10 20 00000000 a\n"), kManifestBadNumber, kTail},
        RejectCase{"EntryEndOver32Bits", Head("file 4294967295 1 20 00000000 a\n"), kManifestBadNumber,
                   kTail},
        RejectCase{"HeaderLengthSmall", "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 80\n",
                   kManifestBadNumber, 4},
        RejectCase{"HeaderLengthLarge", "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 341\n",
                   kManifestBadNumber, 4},
        RejectCase{"VolumeOne", Head("volume 1 10\n"), kManifestBadNumber, kTail},
        RejectCase{"VolumeHundred", Head("volume 100 10\n"), kManifestBadNumber, kTail},
        RejectCase{"VolumeStartZeroTwice", Head("volume 2 0\nvolume 3 0\n"), kManifestBadNumber, kTail + 1},
        RejectCase{"VolumesDecreasing", Head("volume 3 10\nvolume 2 20\n"), kManifestBadNumber, kTail + 1},
        RejectCase{"VolumesSameStart", Head("volume 2 10\nvolume 3 10\n"), kManifestBadNumber, kTail + 1},
        RejectCase{"CrcUppercase", Head("file 0 10 20 CBF43926 a\n"), kManifestBadCrc, kTail},
        RejectCase{"CrcShort", Head("file 0 10 20 cbf4392 a\n"), kManifestBadCrc, kTail},
        RejectCase{"CrcLong", Head("file 0 10 20 cbf439260 a\n"), kManifestBadCrc, kTail},
        RejectCase{"CrcNotHex", Head("file 0 10 20 cbf4392g a\n"), kManifestBadCrc, kTail}),
    CaseName());

// Paths must stay below the destination and name ordinary files, whichever separator is used. "..
// " with a trailing space is refused too, since Windows drops trailing spaces and dots. The last
// cases need the reader's memory of earlier files: Bin\A.txt and bin/a.TXT are one file once case
// and separator are ignored, and x cannot be both a file and the folder of x/y. The second line is
// blamed. Excess length has its own result; the destination case is 3 + 257 = 260 characters.
INSTANTIATE_TEST_SUITE_P(
    Paths, ManifestReject,
    ::testing::Values(
        RejectCase{"RootBackslash", Head("file 0 10 20 00000000 \\Windows\\a.dll\n"), kManifestBadPath,
                   kTail},
        RejectCase{"RootSlash", Head("file 0 10 20 00000000 /etc/a\n"), kManifestBadPath, kTail},
        RejectCase{"Drive", Head("file 0 10 20 00000000 C:\\a.dll\n"), kManifestBadPath, kTail},
        RejectCase{"DriveRelative", Head("file 0 10 20 00000000 C:a.dll\n"), kManifestBadPath, kTail},
        RejectCase{"Unc", Head("file 0 10 20 00000000 \\\\server\\share\\a\n"), kManifestBadPath, kTail},
        RejectCase{"Stream", Head("file 0 10 20 00000000 a.txt:hidden\n"), kManifestBadPath, kTail},
        RejectCase{"DotDot", Head("file 0 10 20 00000000 ..\n"), kManifestBadPath, kTail},
        RejectCase{"DotDotInside", Head("file 0 10 20 00000000 bin\\..\\..\\a\n"), kManifestBadPath, kTail},
        RejectCase{"DotDotSlash", Head("file 0 10 20 00000000 a/../../b\n"), kManifestBadPath, kTail},
        RejectCase{"DotDotWithSpace", Head("file 0 10 20 00000000 a\\.. \\b\n"), kManifestBadPath, kTail},
        RejectCase{"ThreeDots", Head("file 0 10 20 00000000 ...\\b\n"), kManifestBadPath, kTail},
        RejectCase{"Dot", Head("file 0 10 20 00000000 .\\b\n"), kManifestBadPath, kTail},
        RejectCase{"EmptyComponent", Head("file 0 10 20 00000000 a\\\\b\n"), kManifestBadPath, kTail},
        RejectCase{"TrailingSeparator", Head("file 0 10 20 00000000 bin\\\n"), kManifestBadPath, kTail},
        RejectCase{"Wildcard", Head("file 0 10 20 00000000 a*.txt\n"), kManifestBadPath, kTail},
        RejectCase{"ControlCharacter", Head("file 0 10 20 00000000 a\tb\n"), kManifestBadPath, kTail},
        RejectCase{"DeviceName", Head("file 0 10 20 00000000 bin\\NUL\n"), kManifestBadPath, kTail},
        RejectCase{"DeviceNameWithExtension", Head("file 0 10 20 00000000 con.txt\n"), kManifestBadPath,
                   kTail},
        RejectCase{"DevicePort", Head("file 0 10 20 00000000 lpt1\n"), kManifestBadPath, kTail},
        RejectCase{"DeviceInFolder", Head("file 0 10 20 00000000 docs/aux.txt\n"), kManifestBadPath, kTail},
        RejectCase{"DeviceSpaceBeforeExtension", Head("file 0 10 20 00000000 nul .txt\n"), kManifestBadPath,
                   kTail},
        RejectCase{"DeviceSuperscript", Head("file 0 10 20 00000000 COM\xC2\xB9\n"), kManifestBadPath, kTail},
        RejectCase{"TrailingDot", Head("file 0 10 20 00000000 a.txt.\n"), kManifestBadPath, kTail},
        RejectCase{"DuplicateByCase",
                   Head("file 0 10 20 00000000 Bin\\A.txt\nfile 10 10 20 00000000 bin/a.TXT\n"),
                   kManifestBadPath, kTail + 1},
        RejectCase{"FileThenFolder", Head("file 0 10 20 00000000 x\nfile 10 10 20 00000000 x/y\n"),
                   kManifestBadPath, kTail + 1},
        RejectCase{"FolderThenFile", Head("file 0 10 20 00000000 x\\y\nfile 10 10 20 00000000 X\n"),
                   kManifestBadPath, kTail + 1},
        RejectCase{"PathTooLong", Head("file 0 10 20 00000000 " + std::string(260, 'a') + "\n"),
                   kManifestTooLong, kTail},
        RejectCase{"PathOverC", Head("file 0 10 20 00000000 " + std::string(257, 'a') + "\n"),
                   kManifestTooLong, kTail},
        RejectCase{"DestinationTooLong",
                   "gantry-manifest 1\ntitle T\ndestination C:\\" + std::string(257, 'd') + "\n",
                   kManifestTooLong, 3},
        RejectCase{"TitleTooLong", "gantry-manifest 1\ntitle " + std::string(256, 't') + "\n",
                   kManifestTooLong, 2}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Order, ManifestReject,
    ::testing::Values(
        RejectCase{"DestinationBeforeTitle", "gantry-manifest 1\ndestination C:\\T\ntitle T\n",
                   kManifestMissingKey, 2},
        RejectCase{"TitleTwice", "gantry-manifest 1\ntitle T\ntitle U\n", kManifestBadOrder, 3},
        RejectCase{"FileBeforeLayout",
                   "gantry-manifest 1\ntitle T\ndestination C:\\T\nheader-length 81\n"
                   "file 0 10 20 00000000 a\n",
                   kManifestMissingKey, 5},
        RejectCase{"LayoutAfterFile", Head("file 0 10 20 00000000 a\nlayout raw\n"), kManifestBadOrder,
                   kTail + 1},
        RejectCase{"VolumeAfterFile", Head("file 0 10 20 00000000 a\nvolume 2 10\n"), kManifestBadOrder,
                   kTail + 1},
        RejectCase{"RunAfterAfterHeaderLength", Head("run-after x.exe\n"), kManifestBadOrder, kTail},
        RejectCase{"RunAfterSilentAfterHeaderLength", Head("run-after-silent 1\n"), kManifestBadOrder, kTail},
        RejectCase{"RunAfterSilentNotOne",
                   "gantry-manifest 1\ntitle T\ndestination C:\\T\nrun-after x\nrun-after-silent yes\n",
                   kManifestBadField, 5},
        RejectCase{"RunAfterSilentTwice",
                   "gantry-manifest 1\ntitle T\ndestination C:\\T\nrun-after-silent 1\nrun-after-silent 1\n",
                   kManifestBadOrder, 5}),
    CaseName());

// Every prefix of a valid manifest is read within its bounds (the sanitizer
// watches the exact-size copy). A prefix that ends inside a file line, after
// its key and before its path, is refused rather than read as a shorter
// record (one cut inside the key reads as an unknown key); the whole text,
// with or without its last newline, is accepted.
TEST(ManifestParse, EveryPrefixStaysInBounds) {
    const std::string full = kExample;
    const size_t fileLine = full.find("file 0 ");
    const size_t pathStart = full.find("readme.txt");
    for (size_t n = 0; n <= full.size(); ++n) {
        // A fresh Manifest for each length, so nothing read from one prefix can carry over into
        // the next.
        Manifest m;
        ManifestResult result = Parse(full.substr(0, n), &m);
        if (n >= fileLine + 4 && n <= pathStart) {
            EXPECT_NE(result, kManifestOk) << "prefix " << n;
        }
        // size() - 1 drops just the final newline, so the last two rounds are the two complete
        // forms of the text.
        if (n >= full.size() - 1) {
            EXPECT_EQ(result, kManifestOk) << "prefix " << n;
        }
    }
}

TEST(ManifestParse, NoByteBeyondTheGivenSizeIsRead) {
    // The size stops in the middle of the second file's path: the bytes
    // after it (a different path) must play no part.
    std::string text = std::string(kHead) + "file 0 10 20 00000000 abc";
    // Were the parser to read on, the path would become abc\..\..\evil and be refused, so both the
    // result and the path checked below would give it away.
    std::string buffer = text + "\\..\\..\\evil";
    Manifest m;
    // Calls ParseManifest directly, because Parse hands over a copy that ends at the given size
    // and would leave no further bytes to test with.
    ASSERT_EQ(ParseManifest(reinterpret_cast<const uint8_t *>(buffer.data()),
                            static_cast<uint32_t>(text.size()), &m, nullptr),
              kManifestOk);
    ASSERT_EQ(m.files.size(), 1u);
    EXPECT_EQ(m.files[0].path, "abc");
}

// What the writer writes, the reader reads back field for field, and
// writing that again gives the same text.
TEST(ManifestRoundTrip, WritesTheAgreedLinesAndReadsThemBack) {
    // zipLayout and runAfterSilent are left at their defaults, which must be false for the text to
    // equal kExample with its "layout raw" and no silent line.
    Manifest m;
    m.title = "Gantry Demo";
    m.destination = "C:\\Program Files\\Gantry Demo";
    m.hasRunAfter = true;
    m.runAfter = "notepad.exe $DEST\\readme.txt";
    m.headerLength = 81;
    m.volumes = {{2, 52344}};
    m.files = {{0, 1234, 5678, 0xcbf43926, "readme.txt"}, {1234, 60000, 200000, 0x0a1b2c3d, "bin\\tool.dll"}};
    const std::string text = WriteManifest(m);
    // Compares the whole text, so key order, spacing, line ends and the eight-digit checksum are
    // all fixed; 0x0a1b2c3d must keep its leading zero.
    EXPECT_EQ(text, kExample);
    Manifest back;
    ASSERT_EQ(Parse(text, &back), kManifestOk);
    EXPECT_EQ(back.title, m.title);
    EXPECT_EQ(back.destination, m.destination);
    EXPECT_EQ(back.runAfter, m.runAfter);
    EXPECT_EQ(back.headerLength, m.headerLength);
    EXPECT_EQ(back.zipLayout, m.zipLayout);
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.files[1].offset, 1234u);
    EXPECT_EQ(back.files[1].crc, 0x0a1b2c3du);
    EXPECT_EQ(back.files[1].path, "bin\\tool.dll");
    EXPECT_EQ(WriteManifest(back), text);
}

// run-after-silent is written right after run-after, and read back.
TEST(ManifestRoundTrip, RunAfterSilentIsWrittenAfterRunAfter) {
    Manifest m;
    // Starts from the parsed example so that the flag set next is the one difference, and the
    // written text must differ from kExample by exactly one line.
    Parse(kExample, &m);
    m.runAfterSilent = true;
    const std::string text = WriteManifest(m);
    EXPECT_EQ(text, Replace(kExample, "header-length", "run-after-silent 1\nheader-length"));
    Manifest back;
    ASSERT_EQ(Parse(text, &back), kManifestOk);
    EXPECT_TRUE(back.runAfterSilent);
}

TEST(ManifestRoundTrip, ZipLayoutLargestValuesAndNoRunAfter) {
    Manifest m;
    m.title = "T";
    m.destination = "C:\\T";
    m.headerLength = 340;
    m.zipLayout = true;
    m.volumes = {{2, 1}, {99, 4294967295u}};
    // The second entry is all zeros, which checks that a checksum of 0 is written as eight digits;
    // the reader would refuse a shorter one. Both entries begin at offset 0, which the reader
    // accepts.
    m.files = {{0, 4294967295u, 4294967295u, 0xffffffffu, "a/b/c"}, {0, 0, 0, 0, "x y\\read me .txt"}};
    const std::string text = WriteManifest(m);
    // One search covers both keys, since "run-after-silent" begins with "run-after".
    EXPECT_EQ(text.find("run-after"), std::string::npos);
    Manifest back;
    ASSERT_EQ(Parse(text, &back), kManifestOk);
    EXPECT_FALSE(back.hasRunAfter);
    EXPECT_TRUE(back.zipLayout);
    EXPECT_EQ(back.volumes[1].number, 99u);
    EXPECT_EQ(back.files[0].crc, 0xffffffffu);
    EXPECT_EQ(back.files[1].crc, 0u);
    EXPECT_EQ(WriteManifest(back), text);
}

// The tools' form: the line and both reasons in one message.
TEST(ManifestText, NamesTheLineAndThePathRule) {
    Manifest m;
    std::string error;
    EXPECT_TRUE(ReadManifestText(kExample, &m, &error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(ReadManifestText(std::string(kHead) + "file 0 1 2 cbf43926 docs\\aux.txt\n", &m, &error));
    // A position of 0 means the message starts with the line. kHead takes five lines, so the added
    // file line is the sixth.
    EXPECT_EQ(error.find("manifest line 6: "), 0u) << error;
    EXPECT_NE(error.find("device name"), std::string::npos) << error;
    EXPECT_FALSE(ReadManifestText("gantry-manifest 2\n", &m, &error));
    EXPECT_NE(error.find("unknown version"), std::string::npos) << error;
}

// The word has to be followed by something that ends it: a space or a line end will do, but the
// bare word at the end of the text and the longer "gantry-manifests" will not. The version is not
// needed here, so a text can look like a manifest and still be refused by the parser.
TEST(ManifestText, LooksLikeManifestOnlyByItsFirstWord) {
    auto looks = [](const std::string &text) {
        return LooksLikeManifest(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    };
    EXPECT_TRUE(looks("gantry-manifest 1\n"));
    EXPECT_TRUE(looks("gantry-manifest\r\n"));
    EXPECT_FALSE(looks("gantry-manifest"));
    EXPECT_FALSE(looks("gantry-manifests 1\n"));
    EXPECT_FALSE(looks("PK\003\004"));
    EXPECT_TRUE(IsSingleLine("C:\\Program Files\\X"));
    EXPECT_FALSE(IsSingleLine("a\nb"));
    // The explicit length 3 keeps the NUL and the b; without it the string would be just "a" and
    // pass as a single line.
    EXPECT_FALSE(IsSingleLine(std::string("a\0b", 3)));
}

// Folder lines: empty folders of a tree, created at install time.
INSTANTIATE_TEST_SUITE_P(
    Folders, ManifestReject,
    ::testing::Values(RejectCase{"FolderBeforeFile", Head("folder a\nfile 0 1 1 00000000 b\n"),
                                 kManifestBadOrder, kTail + 1},
                      RejectCase{"FolderEmpty", Head("folder \n"), kManifestBadPath, kTail},
                      RejectCase{"FolderKeyOnly", Head("folder\n"), kManifestBadField, kTail},
                      RejectCase{"FolderDotDot", Head("folder a/../b\n"), kManifestBadPath, kTail},
                      RejectCase{"FolderTrailingSeparator", Head("folder a/\n"), kManifestBadPath, kTail},
                      RejectCase{"FolderTwice", Head("folder a\nfolder A\n"), kManifestBadPath, kTail + 1},
                      RejectCase{"FolderIsAFile", Head("file 0 1 1 00000000 a\\b\nfolder A/B\n"),
                                 kManifestBadPath, kTail + 1},
                      RejectCase{"FolderBelowAFile", Head("file 0 1 1 00000000 a\nfolder a\\b\n"),
                                 kManifestBadPath, kTail + 1},
                      RejectCase{"FolderTooLong",
                                 Head("folder " + std::string(kManifestFolderMax + 1, 'f') + "\n"),
                                 kManifestTooLong, kTail}),
    CaseName());

TEST(ManifestFolders, ReadsFoldersAndSharedEntriesAndWritesThemBack) {
    // Two files on one entry (identical files stored once), offsets out of
    // order, a folder that holds a file and an empty one at the longest length.
    const std::string longest(kManifestFolderMax, 'f');
    // The line "folder docs" is no duplicate although docs/a.txt already implies that folder; a
    // folder line is refused when it repeats another folder line or clashes with a file.
    const std::string text = Head("file 40 10 20 0a1b2c3d b.txt\n"
                                  "file 0 40 50 00000001 docs/a.txt\n"
                                  "file 40 10 20 0a1b2c3d copy/b.txt\n"
                                  "folder docs\n"
                                  "folder empty\\inner\n"
                                  "folder " +
                                  longest + "\n");
    Manifest m;
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    ASSERT_EQ(m.files.size(), 3u);
    EXPECT_EQ(m.files[2].offset, m.files[0].offset);
    EXPECT_EQ(m.folders, (std::vector<std::string>{"docs", "empty\\inner", longest}));
    // Getting the same text back means the writer neither sorts the offsets 40, 0, 40 nor merges
    // files that share an entry, and keeps each separator as it was given.
    EXPECT_EQ(WriteManifest(m), text);
}

} // namespace
