// build_test.cpp: setups built by gantry-pack and read back through the
// launcher's engine: every option in both layouts, install mode, volumes cut
// at chosen offsets, failures and what they leave behind, determinism.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>

#include "pack/build/build.h"
#include "pack/build/volume_splitter.h"
#include "pack/read/inspect.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/pack/pack_fixture.h"

namespace fs = std::filesystem;

namespace packtest {
namespace {

using pack::EntryRole;
using pack::Layout;

// Builds setups from small inputs, walks the finished file with the reading side, and compares
// header fields, manifest, entries and volumes with what the command line asked for. Most tests
// share one path: make the inputs in the scratch folder, build, walk, require a clean view, then
// extract entries and compare them with their sources. Entry numbers are 1-based and follow the
// build order: the first entry or manifest, the library if it is packed, then the other files as
// given. Later groups damage a built file, provoke refusals and check that a failed build leaves
// the folder as it was, and read the text and JSON reports.
const char *LayoutName(Layout layout) { return layout == Layout::kZip ? "zip" : "raw"; }

// ---- Every option, both layouts ----------------------------------------------

struct OptionCase {
    // Joined with the layout's name to make the test's name, so it must be unique in the table.
    const char *name;
    std::vector<std::string> args;
    uint32_t flags; // headerFlags without the layout bit
    // Three starting colour values, red, green and blue, then the signed change of each. From
    // #102030 to #ff0000 gives 16, 32, 48 and then 255-16=239, 0-32=-32, 0-48=-48.
    std::array<int16_t, 6> ramp;
    std::array<uint8_t, 8> extra;
    // Pairs of slot number and value, in any order; a slot from 3 to 12 that is not listed is
    // expected to be zero.
    std::vector<std::pair<int, uint32_t>> slots;
    // False means that the archive-size slot must be zero instead of holding the file's length.
    bool sizeCheck;
    std::string installedLibrary; // empty: --library lib.dll
};

// The ramp of a build that is told nothing about colours: it starts at blue 255 and the change of
// -255 takes it to black.
const std::array<int16_t, 6> kBlueToBlack = {0, 0, 255, 0, 0, -255};
const std::array<uint8_t, 8> kNoExtra = {};
// Three characters of drive prefix and 251 letters. One more is refused, as the libraryNameTooLong
// case below shows. It must be defined above the table that copies it.
const std::string kLongName = "C:\\" + std::string(251, 'L'); // 254 characters, the most

// Each row changes one thing against the defaults, apart from moreFlags, which mixes sources:
// 0x80000004 from --flags, 2 from --show and 8 from --caption combine to 0x8000000E.
const OptionCase kOptionCases[] = {
    {"defaults", {}, 0, kBlueToBlack, kNoExtra, {}, true, ""},
    {"show1", {"--show", "1"}, 1, kBlueToBlack, kNoExtra, {}, true, ""},
    {"show2", {"--show=2"}, 2, kBlueToBlack, kNoExtra, {}, true, ""},
    {"show3", {"--show", "3"}, 3, kBlueToBlack, kNoExtra, {}, true, ""},
    {"caption", {"--caption"}, 0x8, kBlueToBlack, kNoExtra, {}, true, ""},
    {"palette", {"--palette"}, 0x80, kBlueToBlack, kNoExtra, {}, true, ""},
    {"noRamp", {"--no-ramp"}, 0x1000, kBlueToBlack, kNoExtra, {}, true, ""},
    {"countWrites", {"--count-writes"}, 0x10000, kBlueToBlack, kNoExtra, {}, true, ""},
    {"moreFlags",
     {"--flags", "0x80000004", "--show", "2", "--caption"},
     0x8000000E,
     kBlueToBlack,
     kNoExtra,
     {},
     true,
     ""},
    {"rampFromTo",
     {"--ramp-from", "#102030", "--ramp-to", "#ff0000"},
     0,
     {16, 32, 48, 239, -32, -48},
     kNoExtra,
     {},
     true,
     ""},
    {"rampRaw",
     {"--ramp", "-50,0,300,300,-1,-32768"},
     0,
     {-50, 0, 300, 300, -1, -32768},
     kNoExtra,
     {},
     true,
     ""},
    {"extra",
     {"--extra", "00112233445566Ff"},
     0,
     kBlueToBlack,
     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF},
     {},
     true,
     ""},
    {"sizeSlots",
     {"--size-slot", "3=1", "--size-slot", "12=0xffffffff", "--size-slot", "7=70000"},
     0,
     kBlueToBlack,
     kNoExtra,
     {{3, 1}, {7, 70000}, {12, 0xFFFFFFFF}},
     true,
     ""},
    {"sizeCheckOff", {"--size-check", "off"}, 0, kBlueToBlack, kNoExtra, {}, false, ""},
    {"level1", {"--level", "1"}, 0, kBlueToBlack, kNoExtra, {}, true, ""},
    {"installedLibrary", {}, 0, kBlueToBlack, kNoExtra, {}, true, "C:\\Gantry\\lib.dll"},
    {"longestLibraryName", {}, 0, kBlueToBlack, kNoExtra, {}, true, kLongName},
};

class OptionRoundTripTest : public PackTest,
                            public ::testing::WithParamInterface<std::tuple<OptionCase, Layout>> {};

// Runs each option row in both layouts, so that an option which is stored correctly in one and
// lost in the other is caught.
TEST_P(OptionRoundTripTest, InspectShowsWhatBuildWasToldAndEntriesComeBack) {
    const OptionCase &c = std::get<0>(GetParam());
    Layout layout = std::get<1>(GetParam());
    MakeInputs();
    std::vector<std::string> args = {"-o",       Path("setup.exe"), "--stub",  Path("stub.exe"),
                                     "--first",  Path("first.txt"), "--entry", Path("text.txt"),
                                     "--entry",  Path("noise.bin"), "--entry", Path("empty.bin"),
                                     "--layout", LayoutName(layout)};
    // Exactly one of the two library forms is given, as they exclude each other. The size 12345 is
    // read back from the header further down.
    if (c.installedLibrary.empty())
        args.insert(args.end(), {"--library", Path("lib.dll")});
    else
        args.insert(args.end(), {"--installed-library", c.installedLibrary, "--library-size", "12345"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    pack::Status status = Build(args);
    ASSERT_TRUE(status.ok()) << status.message;

    pack::PayloadView view = Walk(Path("setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    const pack::HeaderFields &h = view.header;
    // The payload begins right behind the fixture's stub, at offset 512; the position sums in the
    // install tests start from the same number.
    EXPECT_EQ(view.payloadBase, 512u);
    // The layout bit comes from --layout alone, so the table leaves it out and it is added here
    // for ZIP.
    EXPECT_EQ(h.headerFlags, c.flags | (layout == Layout::kZip ? GANTRY_FLAG_ZIP : 0u));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.colourRamp[i], c.ramp[static_cast<size_t>(i)]) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h.headerExtra[i], c.extra[static_cast<size_t>(i)]) << i;
    // Slots 3 to 12 are the ones --size-slot may set. The builder fills 0, 1, 2 and 13 itself, and
    // those are checked by name.
    for (int slot = 3; slot <= 12; ++slot) {
        uint32_t expected = 0;
        for (const auto &s : c.slots)
            if (s.first == slot) expected = s.second;
        EXPECT_EQ(h.sizeTable[slot], expected) << slot;
    }
    // A setup in a single file has an archive-size slot equal to that file's length on disk.
    uint64_t fileSize = fs::file_size(Path("setup.exe"));
    EXPECT_EQ(h.sizeTable[GANTRY_SIZE_ARCHIVE], c.sizeCheck ? fileSize : 0u);
    // The decoded size of first.txt, not the compressed size its entry takes up.
    EXPECT_EQ(h.sizeTable[GANTRY_SIZE_FIRST_DECODED], 3000u);
    // A library name in the header and a packed library entry are alternatives: the header names
    // one exactly when the case gave --installed-library.
    EXPECT_EQ(h.namesLibrary, !c.installedLibrary.empty());
    if (h.namesLibrary) {
        EXPECT_EQ(h.libraryName, c.installedLibrary);
        EXPECT_EQ(h.librarySize, 12345u);
        // The fixed part grows from 81 to 85 bytes, and the name follows with its closing zero.
        // The 17 characters of C:\Gantry\lib.dll give 85+17+1=103, the longest name 85+254+1=340.
        EXPECT_EQ(view.headerLength, 85u + c.installedLibrary.size() + 1);
        // No library is packed, so its stored size must be zero; the position of what follows is
        // worked out from this slot.
        EXPECT_EQ(h.sizeTable[GANTRY_SIZE_LIBRARY_STORED], 0u);
    } else {
        EXPECT_EQ(view.headerLength, 81u);
    }

    // The expected order in the file. With an installed library the second place is not left
    // empty: text.txt moves up into it.
    std::vector<std::string> expected = {"first.txt"};
    if (c.installedLibrary.empty()) expected.push_back("lib.dll");
    expected.insert(expected.end(), {"text.txt", "noise.bin", "empty.bin"});
    // Stops on a wrong count, because the loop below indexes both lists together.
    ASSERT_EQ(view.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Extraction counts from 1, the vector from 0.
        Extracted got = ExtractEntryBytes(view, static_cast<int>(i) + 1);
        ASSERT_TRUE(got.ok) << expected[i] << ": " << got.message;
        EXPECT_EQ(got.bytes, ReadBytes(Path(expected[i]))) << expected[i];
        // Names are compared for ZIP alone; in the raw layout only the contents are.
        if (layout == Layout::kZip) {
            EXPECT_EQ(view.entries[i].zipName, expected[i]);
        }
    }
    // The second entry is the library only when one is packed. Otherwise it is text.txt, which
    // must not be taken for a library just because of its place.
    EXPECT_EQ(view.entries[1].role, c.installedLibrary.empty() ? EntryRole::kLibrary : EntryRole::kExtra);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionRoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(kOptionCases),
                                            ::testing::Values(Layout::kRaw, Layout::kZip)),
                         [](const ::testing::TestParamInfo<std::tuple<OptionCase, Layout>> &p) {
                             // Gives names such as show1_raw and show1_zip.
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    LayoutName(std::get<1>(p.param));
                         });

// ---- Install mode -------------------------------------------------------------

class InstallModeTest : public PackTest, public ::testing::WithParamInterface<Layout> {};

// Mixes the three ways an item can be given: installed under another name, installed under its own
// name, and packed as a plain entry that the manifest does not list.
TEST_P(InstallModeTest, ManifestListsTheFilesAndTheyExtract) {
    MakeInputs();
    pack::Status status =
        Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"), "--install",
               Path("text.txt") + "=docs\\read me.txt", "--install", Path("noise.bin"), "--install",
               Path("empty.bin") + "=bin/empty.bin", "--entry", Path("first.txt"), "--run-after",
               "notepad.exe $DEST\\docs\\read me.txt", "--layout", LayoutName(GetParam())});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    // The tool writes the manifest as the first entry in install mode; everything below reads from
    // it.
    ASSERT_TRUE(view.hasManifest);
    const Manifest &m = view.manifest;
    // No --title was given, so the title comes from the output's file name, demo.exe without its
    // extension.
    EXPECT_EQ(m.title, "demo");
    EXPECT_EQ(m.destination, "$PROGRAMFILES\\demo"); // the programs folder of the installing machine
    EXPECT_EQ(m.runAfter, "notepad.exe $DEST\\docs\\read me.txt");
    EXPECT_FALSE(m.runAfterSilent); // a silent run starts nothing unless asked
    // The length of a header that names no library, the same 81 bytes as in a plain setup.
    EXPECT_EQ(m.headerLength, 81u);
    EXPECT_EQ(m.zipLayout, GetParam() == Layout::kZip);
    EXPECT_TRUE(m.volumes.empty());
    ASSERT_EQ(m.files.size(), 3u);
    EXPECT_EQ(m.files[0].path, "docs\\read me.txt");
    EXPECT_EQ(m.files[1].path, "noise.bin");
    // The manifest keeps the slash as it was typed; it is not turned into a backslash.
    EXPECT_EQ(m.files[2].path, "bin/empty.bin");
    // Offsets count from the base of the files, not from the start of the setup. The first file is
    // at 0 and the next begins exactly where its stored bytes end.
    EXPECT_EQ(m.files[0].offset, 0u);
    EXPECT_EQ(m.files[1].offset, m.files[0].stored);
    // B follows the header, the manifest and the library entry.
    EXPECT_EQ(view.filesBase, 512u + 81u + view.header.sizeTable[1] + view.header.sizeTable[2]);

    // In entry order behind the manifest and the library, so index 0 here is entry 3.
    const char *sources[] = {"text.txt", "noise.bin", "empty.bin", "first.txt"};
    ASSERT_EQ(view.entries.size(), 6u);
    EXPECT_EQ(view.entries[0].role, EntryRole::kFirst);
    EXPECT_EQ(view.entries[1].role, EntryRole::kLibrary);
    EXPECT_EQ(view.entries[5].role, EntryRole::kExtra); // a plain --entry, behind the files
    for (int i = 0; i < 4; ++i) {
        Extracted got = ExtractEntryBytes(view, i + 3);
        ASSERT_TRUE(got.ok) << got.message;
        EXPECT_EQ(got.bytes, ReadBytes(Path(sources[i]))) << sources[i];
        // The fourth source came in through --entry and has no line in the manifest to compare
        // with.
        if (i < 3) {
            EXPECT_EQ(m.files[static_cast<size_t>(i)].size, got.bytes.size());
            // The stored size in the manifest must agree with what the walk found; index i+2
            // passes over the manifest and the library.
            EXPECT_EQ(view.entries[static_cast<size_t>(i) + 2].stored,
                      m.files[static_cast<size_t>(i)].stored);
        }
    }
}

TEST_F(PackTest, EachFileCarriesItsSourcesModificationTime) {
    MakeInputs();
    // 2021-06-01 12:00:00.1234567 UTC, and the Unix epoch itself: FILETIME
    // ticks are 100 ns, so the 100-ns digits must come through whole.
    const auto unix =
        fs::file_time_type::clock::now() - std::chrono::duration_cast<fs::file_time_type::duration>(
                                               std::chrono::system_clock::now().time_since_epoch());
    // `unix` comes from two clocks read one after the other, so it is off by the short time
    // between the readings. Rounding to whole seconds removes that error, and the ticks are added
    // afterwards so that their fraction is not rounded away.
    const auto at = [&](int64_t ticksSinceUnix) {
        return std::chrono::round<std::chrono::seconds>(unix.time_since_epoch()) +
               std::chrono::duration_cast<fs::file_time_type::duration>(
                   std::chrono::duration<int64_t, std::ratio<1, 10000000>>(ticksSinceUnix));
    };
    // 1622548800 seconds and 1234567 ticks of 100 ns. A path through whole seconds, milliseconds
    // or microseconds would lose digits.
    fs::last_write_time(Path("text.txt"), fs::file_time_type(at(16225488001234567)));
    // Zero ticks: a time exactly at the epoch must be kept as a real time and not be read as "no
    // time".
    fs::last_write_time(Path("noise.bin"), fs::file_time_type(at(0)));
    pack::Status status = Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--library",
                                 Path("lib.dll"), "--install", Path("text.txt"), "--install",
                                 Path("noise.bin"), "--install", Path("text.txt") + "=copy.txt"});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    ASSERT_EQ(view.manifest.files.size(), 3u);
    // FILETIME counts from 1601, so the ticks between then and 1970 are added to the Unix value.
    EXPECT_EQ(view.manifest.files[0].modified, kUnixEpochTicks + 16225488001234567ull);
    EXPECT_EQ(view.manifest.files[1].modified, kUnixEpochTicks);
    EXPECT_EQ(view.manifest.files[2].modified, view.manifest.files[0].modified); // a second name, one source
}

TEST_F(PackTest, NamesThatAreNotUtf8AreRefused) {
    MakeInputs();
    // A lone E9 is é in Latin-1, but in UTF-8 it opens a sequence that needs two more bytes. C0 AF
    // is an overlong form of "/", which UTF-8 forbids. The three rows bring such bytes in through
    // a file name, the title and the destination.
    for (std::vector<std::string> extra :
         {std::vector<std::string>{"--install", Path("text.txt") + "=caf\xE9.txt"},
          std::vector<std::string>{"--title", "Caf\xE9"},
          std::vector<std::string>{"--destination", "C:\\\xC0\xAF"}}) {
        std::vector<std::string> args = {"-o",        Path("demo.exe"), "--stub",    Path("stub.exe"),
                                         "--library", Path("lib.dll"),  "--install", Path("noise.bin")};
        args.insert(args.end(), extra.begin(), extra.end());
        pack::Status status = Build(args);
        EXPECT_FALSE(status.ok()) << extra[1];
        EXPECT_NE(status.message.find("UTF-8"), std::string::npos) << status.message;
        // The refusal must come without leaving an output behind.
        EXPECT_FALSE(fs::exists(Path("demo.exe")));
    }
}

// With the library left outside, the files base is still header plus manifest plus library size;
// the last term is merely zero. The header is longer by the library's size field and name, and the
// manifest has to record that length.
TEST_P(InstallModeTest, InstalledLibraryKeepsTheFilesBaseFormula) {
    MakeInputs();
    pack::Status status =
        Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--installed-library", "C:\\lib\\x.dll",
               "--library-size", "5000", "--install", Path("text.txt"), "--title", "T", "--destination",
               "D:\\Apps\\T", "--layout", LayoutName(GetParam())});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    EXPECT_EQ(view.manifest.headerLength, 98u); // a 12-character name and its zero
    EXPECT_EQ(view.manifest.destination, "D:\\Apps\\T");
    EXPECT_EQ(view.filesBase, 512u + 98u + view.header.sizeTable[1]);
    // The manifest and the one installed file; with no library between them the file is entry 2.
    ASSERT_EQ(view.entries.size(), 2u);
    EXPECT_EQ(ExtractEntryBytes(view, 2).bytes, ReadBytes(Path("text.txt")));
}

// The counterpart of the default checked above: the flag must appear in the manifest and leave the
// command itself untouched.
TEST_P(InstallModeTest, RunAfterSilentReachesTheManifest) {
    MakeInputs();
    pack::Status status =
        Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"), "--install",
               Path("text.txt"), "--run-after", "$DEST\\text.txt", "--run-after-silent", "--layout",
               LayoutName(GetParam())});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    EXPECT_TRUE(view.manifest.runAfterSilent);
    EXPECT_EQ(view.manifest.runAfter, "$DEST\\text.txt");
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallModeTest, ::testing::Values(Layout::kRaw, Layout::kZip),
                         [](const ::testing::TestParamInfo<Layout> &p) { return LayoutName(p.param); });

// ---- Volumes --------------------------------------------------------------------

enum class Cut {
    // The names in VolumeCaseName stand in the order of these values, so the two lists must be
    // changed together.
    kSecondDataByte, // one data byte in volume 1
    kThirdDataByte,
    // Halfway between the first data byte and the end of the data.
    kMiddle,
    kLastDataByte, // one data byte in volume 2
    kDataStart,    // not allowed: moves
    kTrailer,      // not allowed (raw trailer / next ZIP header): moves
};

// One combination of layout, mode and cut. The cut is given as a place and not as a number,
// because the byte offset is known only after a trial build.
struct VolumeCase {
    Layout layout;
    bool install;
    int entry; // 1-based entry number whose data the cut is aimed at (3 or more)
    Cut cut;
};

// The cut's value is the index into the array of names. A result looks like
// raw_install_entry3_middle.
std::string VolumeCaseName(const ::testing::TestParamInfo<VolumeCase> &info) {
    static const char *const cuts[] = {"second", "third", "middle", "last", "dataStart", "trailer"};
    return std::string(LayoutName(info.param.layout)) + (info.param.install ? "_install" : "_plain") +
           "_entry" + std::to_string(info.param.entry) + "_" + cuts[static_cast<int>(info.param.cut)];
}

class VolumeSplitTest : public PackTest, public ::testing::WithParamInterface<VolumeCase> {
protected:
    // Both builds of a test use these arguments and differ only in the output and the volume size.
    // That is what lets positions measured in the first be used to aim the cut in the second.
    std::vector<std::string> Args(const std::string &output) {
        const VolumeCase &c = GetParam();
        std::vector<std::string> args = {"-o",        Path(output),
                                         "--stub",    Path("stub.exe"),
                                         "--library", Path("lib.dll"),
                                         "--layout",  LayoutName(c.layout),
                                         "--level",   "6"};
        const char *files[] = {"text.txt", "noise.bin", "empty.bin", "first.txt"};
        if (c.install) {
            // Install mode writes its own first entry and refuses --first; a plain setup needs
            // one. Either way the four files end up as entries 3 to 6.
            for (const char *file : files) args.insert(args.end(), {"--install", Path(file)});
        } else {
            args.insert(args.end(), {"--first", Path("first.txt")});
            for (const char *file : files) args.insert(args.end(), {"--entry", Path(file)});
        }
        return args;
    }
};

// Builds once without volumes to learn where the target's data lies, then builds again with a
// volume size that would end volume 1 at the chosen byte. A volume size equals a position here
// because volume 1 starts at offset 0.
TEST_P(VolumeSplitTest, CutsInsideDataAndEveryEntryStillExtracts) {
    const VolumeCase &c = GetParam();
    MakeInputs();
    // Where the entry's data lies without volumes.
    ASSERT_TRUE(Build(Args("plain.exe")).ok());
    pack::PayloadView plain = Walk(Path("plain.exe"));
    ASSERT_TRUE(pack::PayloadOk(plain));
    // Entry 3 is index 2, text.txt; 4 is noise.bin and 5 is empty.bin.
    const pack::EntryInfo &target = plain.entries[static_cast<size_t>(c.entry - 1)];
    // The range covers the data alone, without what stands before or behind it in the entry; `end`
    // is one past the last byte.
    uint64_t begin = target.dataPosition, end = target.dataPosition + target.dataSize;
    uint64_t cut = 0;
    // With data from 1000 to 1100 the cuts are 1001, 1002, 1050, 1099, 1000 and 1102. The first
    // four lie strictly inside, and the last two must be moved by the builder.
    switch (c.cut) {
    case Cut::kSecondDataByte: cut = begin + 1; break;
    case Cut::kThirdDataByte: cut = begin + 2; break;
    case Cut::kMiddle: cut = (begin + end) / 2; break;
    case Cut::kLastDataByte: cut = end - 1; break;
    case Cut::kDataStart: cut = begin; break;
    case Cut::kTrailer: cut = end + 2; break;
    }

    pack::BuildReport report;
    std::vector<std::string> args = Args("setup.exe");
    args.insert(args.end(), {"--volume-size", std::to_string(cut)});
    pack::Status status = Build(args, &report);
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    // At least two volumes, or the look at volumes[1] below would run past the end.
    ASSERT_GE(view.archive.volumes.size(), 2u);
    EXPECT_EQ(view.archive.volumes.size(), report.files.size());

    // The start of volume 2 in the joined archive, which is the same as the length of volume 1.
    uint64_t boundary = view.archive.volumes[1].start;
    bool allowed = c.cut != Cut::kDataStart && c.cut != Cut::kTrailer;
    if (allowed && !c.install) {
        EXPECT_EQ(boundary, cut); // install mode: the manifest's size moves it a little
    }
    // Only a move is asked for here, not where to; the loop below checks that the new place lies
    // inside an entry's data.
    if (!allowed && !c.install) {
        EXPECT_NE(boundary, cut);
    }
    // Every boundary strictly inside a later entry's data; in an install
    // setup volume 1 ends instead at the start of an installed file, so that
    // the file which gets signed holds no part of an entry that goes on.
    for (size_t k = 1; k < view.archive.volumes.size(); ++k) {
        // Starts at the second volume, as the start of the first is no boundary.
        uint64_t b = view.archive.volumes[k].start;
        bool inside = false, atStart = false;
        for (const pack::EntryInfo &entry : view.entries) {
            // A boundary inside the first entry or the library sets neither flag, so it fails the
            // checks below.
            if (entry.role == EntryRole::kFirst || entry.role == EntryRole::kLibrary) continue;
            // Strict on both sides: at least one data byte must lie in each of the two volumes.
            if (b > entry.dataPosition && b < entry.dataPosition + entry.dataSize) inside = true;
            // Compares with the entry's own start, which is not the start of its data when a
            // header comes first.
            if (b == entry.position) atStart = true;
        }
        if (c.install && k == 1) {
            EXPECT_TRUE(atStart) << "boundary " << b;
        } else {
            EXPECT_TRUE(inside) << "boundary " << b;
        }
    }
    // Volumes are at most the size asked for, except the ones reported.
    for (size_t k = 0; k < view.archive.volumes.size(); ++k) {
        // The report numbers volumes from 1, hence k+1. An oversized volume is accepted only if
        // the build said so.
        bool reported = std::find(report.setup.oversized.begin(), report.setup.oversized.end(),
                                  static_cast<int>(k + 1)) != report.setup.oversized.end();
        if (!reported) {
            EXPECT_LE(view.archive.volumes[k].size, cut) << "volume " << k + 1;
        }
    }
    // The archive-size slot is volume 1's length.
    EXPECT_EQ(view.header.sizeTable[GANTRY_SIZE_ARCHIVE], fs::file_size(Path("setup.exe")));
    if (c.install) {
        // The manifest lists the volumes from the second on; the first is the setup itself, hence
        // the one added.
        ASSERT_EQ(view.manifest.volumes.size() + 1, view.archive.volumes.size());
        // A start in the manifest counts from the files base, so the base is added to get the
        // archive position. The volume's number is 1-based and the vector is not: volume 2 is
        // index 1.
        for (const ManifestVolume &v : view.manifest.volumes)
            EXPECT_EQ(view.filesBase + v.start, view.archive.volumes[v.number - 1].start);
    }
    const char *sources[] = {"text.txt", "noise.bin", "empty.bin", "first.txt"};
    // The real proof of the split: each file must come back whole, including those that run across
    // a boundary.
    for (int i = 0; i < 4; ++i) {
        Extracted got = ExtractEntryBytes(view, i + 3);
        ASSERT_TRUE(got.ok) << sources[i] << ": " << got.message;
        EXPECT_EQ(got.bytes, ReadBytes(Path(sources[i]))) << sources[i];
    }
}

// Two layouts, two modes, three entries and six cuts make 72 cases. Entry 5, the empty file, is
// among them because its data is the shortest there is to cut.
std::vector<VolumeCase> AllVolumeCases() {
    std::vector<VolumeCase> cases;
    for (Layout layout : {Layout::kRaw, Layout::kZip})
        for (bool install : {false, true})
            for (int entry : {3, 4, 5})
                for (Cut cut : {Cut::kSecondDataByte, Cut::kThirdDataByte, Cut::kMiddle, Cut::kLastDataByte,
                                Cut::kDataStart, Cut::kTrailer})
                    cases.push_back(VolumeCase{layout, install, entry, cut});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cuts, VolumeSplitTest, ::testing::ValuesIn(AllVolumeCases()), VolumeCaseName);

// The bool chooses install mode.
class ManyVolumesTest : public PackTest, public ::testing::WithParamInterface<std::tuple<Layout, bool>> {};

// Small volumes: many boundaries, several inside one entry.
TEST_P(ManyVolumesTest, SmallVolumesStayWithinTheirSize) {
    Layout layout = std::get<0>(GetParam());
    bool install = std::get<1>(GetParam());
    MakeInputs();
    std::vector<std::string> args = {"-o",
                                     Path("setup.exe"),
                                     "--stub",
                                     Path("stub.exe"),
                                     "--library",
                                     Path("lib.dll"),
                                     "--layout",
                                     LayoutName(layout),
                                     "--volume-size",
                                     "9000"};
    // noise.bin goes first so that it is entry 3 in both modes, behind the first entry and the
    // library.
    for (const char *file : {"noise.bin", "text.txt"})
        args.insert(args.end(), {install ? "--install" : "--entry", Path(file)});
    if (!install) args.insert(args.end(), {"--first", Path("first.txt")});
    pack::BuildReport report;
    pack::Status status = Build(args, &report);
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    // Makes sure that the size limit really was put to work many times; with two or three volumes
    // the loop below would prove little.
    EXPECT_GT(view.archive.volumes.size(), 10u);
    // Volume 1 holds the stub, header, first entry and library: at most 9000.
    for (size_t k = 0; k + 1 < view.archive.volumes.size(); ++k)
        EXPECT_LE(view.archive.volumes[k].size, 9000u);
    // This entry is spread over several volumes, so reading it back has to step from file to file
    // more than once.
    Extracted noise = ExtractEntryBytes(view, 3);
    ASSERT_TRUE(noise.ok) << noise.message;
    EXPECT_EQ(noise.bytes, ReadBytes(Path("noise.bin")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ManyVolumesTest,
                         ::testing::Combine(::testing::Values(Layout::kRaw, Layout::kZip),
                                            ::testing::Bool()));

TEST_F(PackTest, RebuildWithoutVolumesRemovesTheOldOnes) {
    MakeInputs();
    std::vector<std::string> args = {"-o",        Path("setup.exe"), "--stub",  Path("stub.exe"),
                                     "--library", Path("lib.dll"),   "--first", Path("first.txt"),
                                     "--entry",   Path("noise.bin")};
    // The same command line and the same output path, with volumes added. The second build must
    // recognise the files of the first as its own old volumes.
    std::vector<std::string> split = args;
    split.insert(split.end(), {"--volume-size", "40000"});
    pack::BuildReport first;
    ASSERT_TRUE(Build(split, &first).ok());
    // At least three files besides the setup, so that the removal is tested on more than one.
    ASSERT_GE(first.files.size(), 4u);
    pack::BuildReport report;
    ASSERT_TRUE(Build(args, &report).ok());
    // Index 0 is setup.exe, which the second build replaces and does not remove.
    for (size_t k = 1; k < first.files.size(); ++k)
        EXPECT_FALSE(fs::exists(first.files[k])) << first.files[k];
    // One note for each volume removed, so the user is told about every deleted file.
    EXPECT_EQ(report.notes.size(), first.files.size() - 1);
    // What is left must be complete without the old volumes.
    EXPECT_TRUE(pack::PayloadOk(Walk(Path("setup.exe"))));
}

TEST_F(PackTest, MoreThan99VolumesIsAUsageError) {
    MakeInputs();
    pack::Status status =
        Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"), "--first",
               Path("first.txt"), "--entry", Path("noise.bin"), "--volume-size", "1000"});
    // A usage error, not an I/O error: the remedy is a larger --volume-size. No first volume may
    // be left behind either.
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find("99 volumes"), std::string::npos) << status.message;
    EXPECT_FALSE(fs::exists(Path("setup.exe")));
}

// ---- Determinism -------------------------------------------------------------------

TEST_F(PackTest, SameInputsGiveTheSameBytesWhateverTheThreads) {
    MakeInputs();
    pack::BuildReport report;
    // Two folders, not two file names: an install setup takes its title from the output's name, so
    // differing names would by themselves give differing bytes.
    for (const char *name : {"a", "b"}) {
        fs::create_directory(Path(name));
        std::vector<std::string> args = {"-o",
                                         Path(std::string(name) + "/setup.exe"),
                                         "--stub",
                                         Path("stub.exe"),
                                         "--library",
                                         Path("lib.dll"),
                                         "--install",
                                         Path("text.txt"),
                                         "--install",
                                         Path("noise.bin"),
                                         "--install",
                                         Path("first.txt"),
                                         "--volume-size",
                                         "60000",
                                         "--layout",
                                         "zip",
                                         "--jobs",
                                         name[0] == 'a' ? "1" : "8"};
        // The report is filled again by each build, so after the loop it lists the files in folder
        // b.
        ASSERT_TRUE(Build(args, &report).ok());
    }
    // At least three volumes, so that the places of the cuts are compared as well as the contents.
    ASSERT_GE(report.files.size(), 3u);
    for (const std::string &path : report.files) {
        // Only the file name is taken from the report; the folder is put back for each side.
        std::string file = fs::path(path).filename().string();
        std::vector<uint8_t> a = ReadBytes(Path("a/" + file)), b = ReadBytes(Path("b/" + file));
        // Two empty results would compare equal and prove nothing.
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, b) << file;
    }
}

// ---- Failures -----------------------------------------------------------------------

struct ErrorCase {
    const char *name;
    std::vector<std::string> args; // "@x" is the scratch folder's file x
    // Tells a mistake in the command line (kExitUsage) from a file that cannot be used (kExitIo).
    int code;
    // A fragment that must occur in the message, so the wording around it may change.
    const char *message;
    const char *drop = nullptr; // an option of the base command line to leave out
};

// Each row is valid but for one fault, so the expected message can come only from that fault. The
// install rows drop --first for this reason: otherwise its clash with --install could be reported
// instead.
const ErrorCase kErrorCases[] = {
    {"missingInput", {"--first", "@nope.txt"}, pack::kExitIo, "nope.txt: no such file"},
    {"folderAsInput", {"--entry", "@sub"}, pack::kExitIo, "not a regular file"},
    {"tooLargeEntry", {"--entry", "@huge.bin"}, pack::kExitIo, "too large for an entry"},
    {"stubNotPe", {"--stub", "@first.txt"}, pack::kExitIo, "not a Windows program"},
    {"stubNoMarker", {"--stub", "@nomarker.exe"}, pack::kExitIo, "without the payload-offset marker"},
    {"stubPlaceholder", {"--stub", "@placeholder.exe"}, pack::kExitIo, "post-link step"},
    {"stubWithPayload", {"--stub", "@built.exe"}, pack::kExitIo, "already carries a payload"},
    {"outputIsInput", {"-o", "@first.txt"}, pack::kExitUsage, "is also an input"},
    {"volumeIsInput", {"--entry", "@setup.w02"}, pack::kExitUsage, "setup.w02: is also an input"},
    {"outputFolderIsAFile",
     {"-o", "@first.txt/setup.exe"},
     pack::kExitIo,
     "first.txt/setup.exe: cannot be created"},
    {"libraryNameTooLong",
     {"--installed-library", std::string(255, 'n'), "--library-size", "1"},
     pack::kExitUsage,
     "at most 254",
     "--library"},
    {"unknownOption", {"--fast"}, pack::kExitUsage, "unknown option --fast"},
    {"level13", {"--level", "13"}, pack::kExitUsage, "--level"},
    {"level0", {"--level", "0"}, pack::kExitUsage, "--level"},
    {"show4", {"--show", "4"}, pack::kExitUsage, "--show"},
    {"flagsLayoutBit", {"--flags", "0x100"}, pack::kExitUsage, "bits 0-1 and 8"},
    {"rampFromAlone", {"--ramp-from", "#000000"}, pack::kExitUsage, "go together"},
    {"rampBadValue", {"--ramp", "1,2,3,4,5,40000"}, pack::kExitUsage, "-32768 to 32767"},
    {"extraShort", {"--extra", "0011"}, pack::kExitUsage, "16 hex digits"},
    {"slot13", {"--size-slot", "13=5"}, pack::kExitUsage, "3..12"},
    {"slotTwice", {"--size-slot", "4=5", "--size-slot", "4=6"}, pack::kExitUsage, "given twice"},
    {"sizeCheckMaybe", {"--size-check", "maybe"}, pack::kExitUsage, "on nor off"},
    {"firstWithInstall",
     {"--install", "@text.txt"},
     pack::kExitUsage,
     "--first cannot be used with --install"},
    {"titleWithoutInstall", {"--title", "T"}, pack::kExitUsage, "need --install"},
    {"runAfterSilentAlone", {"--run-after-silent"}, pack::kExitUsage, "needs --run-after"},
    {"libraryTwice",
     {"--installed-library", "C:\\x.dll", "--library-size", "1"},
     pack::kExitUsage,
     "exclude each other"},
    {"installedWithoutSize",
     {"--installed-library", "C:\\x.dll"},
     pack::kExitUsage,
     "needs --library-size",
     "--library"},
    {"noLibrary", {}, pack::kExitUsage, "--library DLL", "--library"},
    {"volumeSizeZero", {"--volume-size", "0"}, pack::kExitUsage, "--volume-size"},
    // Fields the manifest reader would refuse.
    {"titleEmpty", {"--install", "@text.txt", "--title", ""}, pack::kExitUsage, "--title: empty", "--first"},
    {"titleTooLong",
     {"--install", "@text.txt", "--title", std::string(256, 't')},
     pack::kExitUsage,
     "longer than 255",
     "--first"},
    {"destinationTooLong",
     {"--install", "@text.txt", "--destination", "C:\\" + std::string(257, 'd')},
     pack::kExitUsage,
     "longer than 259",
     "--first"},
    {"runAfterEmpty",
     {"--install", "@text.txt", "--run-after", ""},
     pack::kExitUsage,
     "--run-after: empty",
     "--first"},
    {"runAfterMisspeltVariable",
     {"--install", "@text.txt", "--run-after", "$PROGRAMFILE\\App\\app.exe"},
     pack::kExitUsage,
     "$PROGRAMFILE is not a folder variable",
     "--first"},
};

class BuildErrorTest : public PackTest, public ::testing::WithParamInterface<ErrorCase> {};

// Prepares the odd files that the table refers to, completes the case's arguments with the
// defaults it does not set itself, and compares the folder before and after the failed build.
TEST_P(BuildErrorTest, FailsWithItsCodeAndLeavesNothingBehind) {
    MakeInputs();
    // For the case that passes a folder as an entry; the setup.w02 below bears the name the build
    // would give its second volume.
    fs::create_directory(Path("sub"));
    WriteBytes(Path("setup.w02"), {1, 2, 3});
    { // A sparse file one byte over 4 GB: its size is checked before it is read.
        // resize_file needs an existing file, so an empty one is created and closed first.
        std::ofstream(Path("huge.bin")).close();
        fs::resize_file(Path("huge.bin"), 0x100000001ull);
    }
    std::vector<uint8_t> stub = FakeStub();
    // Changes one byte of the marker in the stub, which is enough for the search not to find it.
    stub[0x100] = 'g';
    WriteBytes(Path("nomarker.exe"), stub);
    stub = FakeStub();
    // Fills the four bytes at 0x10C with ones; the marker is still found, and the build must then
    // ask for the post-link step.
    for (int i = 0; i < 4; ++i) stub[0x10C + i] = 0xFF;
    WriteBytes(Path("placeholder.exe"), stub);
    // A finished setup, to be offered as a stub in the stubWithPayload case.
    ASSERT_TRUE(Build({"-o", Path("built.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"),
                       "--library", Path("lib.dll")})
                    .ok());
    // Taken after the last helper file has been made, so that any difference later comes from the
    // failed build alone.
    std::vector<std::string> before = Listing();

    // The base command line, less the options the case gives itself.
    const ErrorCase &c = GetParam();
    std::vector<std::string> args;
    // An empty argument is allowed: index 0 of an empty std::string reads as a zero character, so
    // it is not "@" and the argument is passed on empty, as titleEmpty needs.
    for (const std::string &arg : c.args) args.push_back(arg[0] == '@' ? Path(arg.substr(1)) : arg);
    const std::pair<const char *, const char *> base[] = {
        {"-o", "setup.exe"}, {"--stub", "stub.exe"}, {"--first", "first.txt"}, {"--library", "lib.dll"}};
    for (const auto &option : base) {
        // Looks for the option's exact text, so a case must use the same spelling as the base
        // list, -o and not --output, to replace a default.
        bool given = std::find(args.begin(), args.end(), option.first) != args.end();
        bool dropped = c.drop && std::string(c.drop) == option.first;
        // A default is added only if the case neither gives the option nor names it in `drop`.
        if (!given && !dropped) args.insert(args.end(), {option.first, Path(option.second)});
    }

    pack::Status status = Build(args);
    EXPECT_EQ(status.code, c.code) << status.message;
    EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
    // No output, no volume and no temporary file may remain, and no input may be missing.
    EXPECT_EQ(Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildErrorTest, ::testing::ValuesIn(kErrorCases), testcommon::CaseName());

TEST_F(PackTest, AFailedBuildKeepsThePreviousOutput) {
    MakeInputs();
    std::vector<std::string> args = {"-o",      Path("setup.exe"), "--stub",    Path("stub.exe"),
                                     "--first", Path("first.txt"), "--library", Path("lib.dll")};
    ASSERT_TRUE(Build(args).ok());
    std::vector<uint8_t> before = ReadBytes(Path("setup.exe"));
    // The fault is a missing input, added to a command line that has just worked with the same
    // output path.
    args.insert(args.end(), {"--entry", Path("missing.bin")});
    EXPECT_EQ(Build(args).code, pack::kExitIo);
    // The old setup must be the same byte for byte, so a build may not open its output for writing
    // before it is sure to succeed.
    EXPECT_EQ(ReadBytes(Path("setup.exe")), before);
}

struct DestinationCase {
    // The text put behind the path of noise.bin, with its "=". An empty destination is therefore
    // "=" alone.
    const char *install;
    const char *message;
};

// 261 bytes: over any destination; 240: fits under C:\ but not under the
// default destination C:\Program Files\setup.
const std::string kLongPath = "=" + std::string(261, 'a');
const std::string kLongUnderDefault = "=" + std::string(240, 'a');

class DestinationErrorTest : public PackTest, public ::testing::WithParamInterface<DestinationCase> {};

// The first file goes to a\b.txt so that the second can clash with it: A/B.TXT is the same place
// once case and slashes are evened out, and "a" would be a file where a folder is needed.
TEST_P(DestinationErrorTest, IsRefused) {
    MakeInputs();
    std::vector<std::string> args = {
        "-o",        Path("setup.exe"), "--stub",    Path("stub.exe"),
        "--library", Path("lib.dll"),   "--install", Path("text.txt") + "=a\\b.txt"};
    std::string install = GetParam().install;
    args.insert(args.end(), {"--install", Path("noise.bin") + install});
    pack::Status status = Build(args);
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find(GetParam().message), std::string::npos) << status.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationErrorTest,
    ::testing::Values(
        DestinationCase{"=..\\x", "\"..\""}, DestinationCase{"=a/../../x", "\"..\""},
        DestinationCase{"=\\x", "absolute"}, DestinationCase{"=/x", "absolute"},
        DestinationCase{"=C:x", "drive"}, DestinationCase{"=", "empty"}, DestinationCase{"=a?b", "refuses"},
        DestinationCase{"=dir\\", "folder"}, DestinationCase{"=A/B.TXT", "two files go to"},
        // Everything the installer library would refuse at install time.
        DestinationCase{"=CON.txt", "device name"}, DestinationCase{"=con", "device name"},
        DestinationCase{"=docs/aux.txt", "device name"}, DestinationCase{"=nul .txt", "device name"},
        DestinationCase{"=COM\xC2\xB9", "device name"}, DestinationCase{"=a.txt.", "dot or a space"},
        DestinationCase{"=a", "also the folder"}, DestinationCase{"=a//b", "empty component"},
        DestinationCase{"=./c", "\".\""}, DestinationCase{kLongPath.c_str(), "too long"},
        DestinationCase{kLongUnderDefault.c_str(), "Windows limit"}));

// ---- Damage is found ------------------------------------------------------------------

class CorruptionTest : public PackTest, public ::testing::WithParamInterface<std::tuple<Layout, int>> {};

// Entries 1 to 4 are first.txt, the library, text.txt and noise.bin; each takes its turn at being
// damaged.
TEST_P(CorruptionTest, AChangedDataByteFailsThatEntry) {
    Layout layout = std::get<0>(GetParam());
    int number = std::get<1>(GetParam());
    MakeInputs();
    ASSERT_TRUE(Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"),
                       "--library", Path("lib.dll"), "--entry", Path("text.txt"), "--entry",
                       Path("noise.bin"), "--layout", LayoutName(layout)})
                    .ok());
    pack::PayloadView good = Walk(Path("setup.exe"));
    const pack::EntryInfo &entry = good.entries[static_cast<size_t>(number - 1)];
    std::vector<uint8_t> bytes = ReadBytes(Path("setup.exe"));
    // Turns over one bit in the middle of the entry's data. The file keeps its length, so the
    // archive-size check stays quiet and the fault must be found in the entry itself.
    bytes[entry.dataPosition + entry.dataSize / 2] ^= 0x10;
    WriteBytes(Path("setup.exe"), bytes);

    pack::PayloadView bad = Walk(Path("setup.exe"));
    EXPECT_FALSE(pack::PayloadOk(bad));
    // The walk must still list the damaged entry and not stop in front of it.
    ASSERT_GE(bad.entries.size(), static_cast<size_t>(number));
    EXPECT_FALSE(bad.entries[static_cast<size_t>(number - 1)].ok());
    // The other entries that were found must be in order: the fault is pinned to one entry and
    // does not spread to its neighbours.
    for (size_t i = 0; i < bad.entries.size(); ++i)
        if (static_cast<int>(i) + 1 != number) {
            EXPECT_TRUE(bad.entries[i].ok()) << "entry " << i + 1;
        }
}

INSTANTIATE_TEST_SUITE_P(Entries, CorruptionTest,
                         ::testing::Combine(::testing::Values(Layout::kRaw, Layout::kZip),
                                            ::testing::Values(1, 2, 3, 4)));

TEST_F(PackTest, ArchiveSizeMismatchIsReported) {
    MakeInputs();
    ASSERT_TRUE(Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"),
                       "--library", Path("lib.dll")})
                    .ok());
    std::vector<uint8_t> bytes = ReadBytes(Path("setup.exe"));
    // One byte more than slot 13 recorded.
    bytes.push_back(0);
    WriteBytes(Path("setup.exe"), bytes);
    pack::PayloadView view = Walk(Path("setup.exe"));
    EXPECT_FALSE(pack::PayloadOk(view));
    ASSERT_FALSE(view.problems.empty());
    // The size mismatch must be the first problem listed, ahead of anything said about the extra
    // byte.
    EXPECT_NE(view.problems[0].find("size slot 13"), std::string::npos) << view.problems[0];
}

// ---- The report ---------------------------------------------------------------------------

TEST_F(PackTest, ReportNamesTheFieldsInTextAndJson) {
    MakeInputs();
    ASSERT_TRUE(Build({"-o",
                       Path("setup.exe"),
                       "--stub",
                       Path("stub.exe"),
                       "--first",
                       Path("first.txt"),
                       "--library",
                       Path("lib.dll"),
                       "--show",
                       "1",
                       "--caption",
                       "--flags",
                       "0x20000",
                       "--ramp-from",
                       "#0000ff",
                       "--ramp-to",
                       "#00ff00",
                       "--extra",
                       "0102030405060708",
                       "--layout",
                       "zip"})
                    .ok());
    pack::PayloadView view = Walk(Path("setup.exe"));
    std::string text = pack::FormatInspectText(view);
    // The sum of show 1, caption 0x8, the ZIP bit 0x100 and 0x20000 from --flags. The last has no
    // name in the report, so it must appear under "other" and not be dropped.
    EXPECT_NE(text.find("headerFlags    0x00020109: show=1 (banner), caption, zip layout, other=0x00020000"),
              std::string::npos)
        << text;
    // The header holds a start and a change, so the end colour is worked out again: 0,0,255 plus
    // 0,255,-255 gives 0,255,0.
    EXPECT_NE(text.find("(#0000ff to #00ff00)"), std::string::npos) << text;
    EXPECT_NE(text.find("headerExtra    01 02 03 04 05 06 07 08"), std::string::npos) << text;
    EXPECT_NE(text.find("result: ok"), std::string::npos) << text;
    // The check below uses rfind with position 0, which can match only at the very beginning of
    // the text.
    std::string json = pack::FormatInspectJson(view);
    // The layout's version comes first, then the file.
    EXPECT_EQ(json.rfind(std::string("{\"schema\":\"") + pack::kInspectJsonSchema + "\",\"file\":", 0), 0u)
        << json;
    EXPECT_NE(json.find("\"ok\":true"), std::string::npos);
    // JSON has no hexadecimal numbers: 0x00020109 is 131072+265=131337.
    EXPECT_NE(json.find("\"headerFlags\":131337"), std::string::npos) << json;
    EXPECT_NE(json.find("\"headerExtra\":\"0102030405060708\""), std::string::npos);
    EXPECT_NE(json.find("\"from\":\"#0000ff\",\"to\":\"#00ff00\""), std::string::npos);
    EXPECT_NE(json.find("\"name\":\"lib.dll\""), std::string::npos);
}

// A setup's registry values and shortcuts, as inspect shows them.
TEST_F(PackTest, InspectShowsRegistryValuesAndShortcuts) {
    MakeInputs();
    // The first shortcut fills all its fields: link, target, arguments, working folder, icon with
    // index, description. The second gives just link and target, to show how omitted fields are
    // reported.
    ASSERT_TRUE(Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"),
                       "--install", Path("text.txt") + "=app.exe", "--id", "Demo", "--registry",
                       "Software\\Demo|Path|string|$DEST", "--shortcut",
                       "$STARTMENU\\Demo\\Demo|$DEST\\app.exe|/x|$DEST|$DEST\\app.exe,2|Runs it",
                       "--shortcut", "$DESKTOP\\Demo|$DEST\\app.exe"})
                    .ok());
    pack::PayloadView view = Walk(Path("setup.exe"));
    const std::string text = pack::FormatInspectText(view);
    EXPECT_NE(text.find("  registry string \"Software\\Demo\" \"Path\" = \"$DEST\"\n"), std::string::npos)
        << text;
    // The icon's index is split off at the comma and shown as "#2".
    EXPECT_NE(text.find("  shortcut \"$STARTMENU\\Demo\\Demo.lnk\" -> \"$DEST\\app.exe\", arguments \"/x\", "
                        "working folder \"$DEST\", icon \"$DEST\\app.exe\" #2, description \"Runs it\"\n"),
              std::string::npos)
        << text;
    // The line ends right behind the target: fields that were not given are left out of the text.
    EXPECT_NE(text.find("  shortcut \"$DESKTOP\\Demo.lnk\" -> \"$DEST\\app.exe\"\n"), std::string::npos)
        << text;
    // Parsed and not searched as text, so that the nesting and the type of each value are checked
    // too.
    const nlohmann::json json = nlohmann::json::parse(pack::FormatInspectJson(view));
    const nlohmann::json &manifest = json.at("manifest");
    ASSERT_EQ(manifest.at("shortcuts").size(), 2u) << json.dump();
    const nlohmann::json &first = manifest.at("shortcuts")[0];
    EXPECT_EQ(first.at("link"), "$STARTMENU\\Demo\\Demo.lnk");
    EXPECT_EQ(first.at("target"), "$DEST\\app.exe");
    EXPECT_EQ(first.at("arguments"), "/x");
    EXPECT_EQ(first.at("workingFolder"), "$DEST");
    EXPECT_EQ(first.at("icon"), "$DEST\\app.exe");
    // A number here, although it was given as part of the icon's text.
    EXPECT_EQ(first.at("iconIndex"), 2);
    EXPECT_EQ(first.at("description"), "Runs it");
    // Unlike the text report, the JSON keeps an omitted field and gives it as an empty string, so
    // a reader can count on the key.
    EXPECT_EQ(manifest.at("shortcuts")[1].at("arguments"), "");
    ASSERT_EQ(manifest.at("registry").size(), 1u);
    EXPECT_EQ(manifest.at("registry")[0].at("type"), "string");
    // The variable is shown as written; inspect does not replace $DEST with a folder.
    EXPECT_EQ(manifest.at("registry")[0].at("data"), "$DEST");
}

} // namespace
} // namespace packtest
