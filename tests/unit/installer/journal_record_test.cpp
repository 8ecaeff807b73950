// journal_record_test.cpp: the journal file's records as bytes: each kind
// of change read back as written, a last record torn at any byte (cut
// short, or one byte of it not as written) dropped with the rest kept, and
// a file that is not a journal told from one whose header was cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/journal/journal_record.h"
#include "tests/unit/common/case_name.h"

namespace {

using testcommon::CaseName;

JournalEntry Entry(JournalKind kind, const std::string &path, const std::string &aside = std::string()) {
    return JournalEntry{kind, path, aside, kMachineRoot, std::string(), false, 0, std::string()};
}

JournalEntry Value(RegistryRoot root, bool existed, uint32_t type, const std::string &data) {
    return JournalEntry{kChangedValue, "Software\\Gantry Test", std::string(), root, "Home", existed, type,
                        data};
}

struct EntryCase {
    const char *name;
    JournalEntry entry;
};

const EntryCase kEntries[] = {
    {"CreatedFolder", Entry(kCreatedFolder, "C:\\App\\bin")},
    {"CreatedFile", Entry(kCreatedFile, "C:\\App\\bin\\app.exe")},
    {"TempFile", Entry(kTempFile, "C:\\App\\bin\\~gn0000.tmp")},
    {"MovedAside", Entry(kMovedAside, "C:\\App\\readme.txt", "C:\\App\\~gs0003.tmp")},
    {"CreatedKey", JournalEntry{kCreatedKey, "Software\\Gantry Test", std::string(), kUserRoot, std::string(),
                                false, 0, std::string()}},
    {"ValueThatExisted", Value(kUserRoot, true, kRegistryExpandText, std::string("C:\\Old\0\0", 8))},
    {"ValueThatDidNot", Value(kMachineRoot, false, 0, std::string())},
    {"UnicodeName", Entry(kCreatedFile, "C:\\Programme\\\xc3\x9c"
                                        "bersicht\\\xe6\x97\xa5\xe6\x9c\xac.txt")},
};

bool SameEntry(const JournalEntry &a, const JournalEntry &b) {
    return a.kind == b.kind && a.path == b.path && a.aside == b.aside && a.name == b.name &&
           (a.kind != kCreatedKey && a.kind != kChangedValue ? true : a.root == b.root) &&
           a.existed == b.existed && a.type == b.type && a.data == b.data;
}

JournalHeader Header() {
    JournalHeader header;
    header.id = "Gantry.Test";
    header.perUser = true;
    header.uninstall = false;
    header.destination = "C:\\App";
    return header;
}

class JournalRecordEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(JournalRecordEntry, ReadsBackAsWritten) {
    const std::string bytes = EncodeJournalHeader(Header()) + EncodeJournalEntry(GetParam().entry);
    JournalContents contents;
    ASSERT_EQ(DecodeJournal(bytes, &contents), kJournalRead);
    EXPECT_EQ(contents.header.id, "Gantry.Test");
    EXPECT_TRUE(contents.header.perUser);
    EXPECT_EQ(contents.header.destination, "C:\\App");
    ASSERT_EQ(contents.entries.size(), 1u);
    EXPECT_TRUE(SameEntry(contents.entries[0], GetParam().entry));
    EXPECT_FALSE(contents.committed);
    EXPECT_EQ(contents.usedBytes, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, JournalRecordEntry, ::testing::ValuesIn(kEntries), CaseName());

// The journal of a run: its header, one record of each kind, and, when the
// run got there, its commit.
std::string RunJournal(bool committed) {
    std::string bytes = EncodeJournalHeader(Header());
    for (const EntryCase &c : kEntries) bytes += EncodeJournalEntry(c.entry);
    if (committed) bytes += EncodeJournalCommit();
    return bytes;
}

struct TornCase {
    const char *name;
    bool committed; // the last record is the commit (else the last change)
};

const TornCase kTorn[] = {{"LastChange", false}, {"Commit", true}};

class TornRecord : public ::testing::TestWithParam<TornCase> {};

// Cut anywhere within the last record: every earlier record is read, the
// last is not (so a commit cut short is no commit).
TEST_P(TornRecord, CutAtEveryByteDropsTheLastRecordOnly) {
    const std::string whole = RunJournal(GetParam().committed);
    const std::string earlier = RunJournal(false).substr(
        0, GetParam().committed ? RunJournal(false).size()
                                : RunJournal(false).size() - EncodeJournalEntry(kEntries[7].entry).size());
    const size_t expected = GetParam().committed ? std::size(kEntries) : std::size(kEntries) - 1;
    for (size_t cut = earlier.size(); cut < whole.size(); ++cut) {
        JournalContents contents;
        ASSERT_EQ(DecodeJournal(whole.substr(0, cut), &contents), kJournalRead) << "cut at " << cut;
        EXPECT_EQ(contents.entries.size(), expected) << "cut at " << cut;
        EXPECT_FALSE(contents.committed) << "cut at " << cut;
        EXPECT_EQ(contents.usedBytes, earlier.size()) << "cut at " << cut;
    }
}

// One byte of the last record not as written (a sector of it never reached
// the disk): its CRC fails and it is dropped.
TEST_P(TornRecord, AChangedByteAnywhereInTheLastRecordDropsIt) {
    const std::string whole = RunJournal(GetParam().committed);
    const size_t last = whole.size() - (GetParam().committed ? EncodeJournalCommit().size()
                                                             : EncodeJournalEntry(kEntries[7].entry).size());
    for (size_t at = last; at < whole.size(); ++at) {
        std::string bytes = whole;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        JournalContents contents;
        ASSERT_EQ(DecodeJournal(bytes, &contents), kJournalRead) << "byte " << at;
        EXPECT_FALSE(contents.committed) << "byte " << at;
        EXPECT_EQ(contents.usedBytes, last) << "byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, TornRecord, ::testing::ValuesIn(kTorn), CaseName());

struct FileCase {
    const char *name;
    std::string bytes;
    JournalReadResult result;
};

const FileCase kFiles[] = {
    {"NoBytes", "", kJournalEmpty},
    {"Zeros", std::string(4096, '\0'), kJournalEmpty},
    {"HeaderCutShort", EncodeJournalHeader(Header()).substr(0, 20), kJournalEmpty},
    {"LengthOnly", EncodeJournalHeader(Header()).substr(0, 3), kJournalEmpty},
    {"Text", "a file of notes, not a journal of this library", kJournalForeign},
    {"ChangeWithoutHeader", EncodeJournalEntry(kEntries[0].entry), kJournalForeign},
    {"HeaderOnly", EncodeJournalHeader(Header()), kJournalRead},
};

class JournalFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(JournalFile, IsToldApart) {
    JournalContents contents;
    EXPECT_EQ(DecodeJournal(GetParam().bytes, &contents), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Files, JournalFile, ::testing::ValuesIn(kFiles), CaseName());

} // namespace
