// line_reader_test.cpp: the line-keyed reader the manifest and the install
// record share: where lines end (LF, CR LF, the last line without its LF),
// which CR is stray, on which line a NUL lies, how fields split (empty
// fields, fields of spaces, the rest of the line), that lines of any
// length stay views inside the text, and that both formats name the same
// line at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/install_record.h"
#include "format/line_reader.h"
#include "format/manifest.h"
#include "tests/unit/common/case_name.h"

namespace {

using testcommon::CaseName;

// ---- Lines ------------------------------------------------------------------

struct LinesCase {
    const char *name;
    std::string text;
    std::vector<std::string> lines; // what Next returns, in order
    uint32_t strayCrLine;           // 0: the text reads to its end; else the line refused
};

class LineReaderLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineReaderLines, CutsTheTextAtItsLineEnds) {
    const LinesCase &c = GetParam();
    const std::vector<char> exact(c.text.begin(), c.text.end()); // a read past it shows under ASan
    LineReader reader(exact.data(), exact.size());
    std::vector<std::string> lines;
    TextSpan line;
    LineResult result;
    while ((result = reader.Next(&line)) == kLineRead) {
        ASSERT_GE(line.text, exact.data());
        ASSERT_LE(line.text + line.length, exact.data() + exact.size());
        lines.emplace_back(line.text, line.length);
        EXPECT_EQ(reader.LineNumber(), lines.size());
    }
    EXPECT_EQ(lines, c.lines);
    if (c.strayCrLine == 0) {
        EXPECT_EQ(result, kLineEnd);
        EXPECT_EQ(reader.Next(&line), kLineEnd); // the end stays the end
    } else {
        EXPECT_EQ(result, kLineStrayCr);
        EXPECT_EQ(reader.LineNumber(), c.strayCrLine);
    }
}

const std::string kLong(1 << 20, 'x'); // far beyond any line a format accepts

INSTANTIATE_TEST_SUITE_P(Table, LineReaderLines,
                         ::testing::Values(LinesCase{"Empty", "", {}, 0},
                                           LinesCase{"Lf", "a b\nc\n", {"a b", "c"}, 0},
                                           LinesCase{"CrLf", "a b\r\nc\r\n", {"a b", "c"}, 0},
                                           LinesCase{"LastLineWithoutLf", "a\nb", {"a", "b"}, 0},
                                           LinesCase{"CrAtTheVeryEnd", "a\nb\r", {"a", "b"}, 0},
                                           LinesCase{"MixedLineEnds", "a\r\nb\nc\r\n", {"a", "b", "c"}, 0},
                                           LinesCase{"EmptyLinesAreLines", "\n\r\n\nx", {"", "", "", "x"}, 0},
                                           LinesCase{"LoneLf", "\n", {""}, 0},
                                           LinesCase{"LoneCr", "\r", {""}, 0},
                                           LinesCase{"SpacesAreKept", "  \n \r\n", {"  ", " "}, 0},
                                           LinesCase{"OnlyOneCrIsDropped", "a\nb\r\r\n", {"a"}, 2},
                                           LinesCase{"CrInsideALine", "a\nb\n c\rd\n", {"a", "b"}, 3},
                                           LinesCase{"CrBeginningTheLastLine", "a\n\rb", {"a"}, 2},
                                           LinesCase{"VeryLongLine", kLong + "\r\nb", {kLong, "b"}, 0},
                                           LinesCase{"VeryLongLastLine", "a\n" + kLong, {"a", kLong}, 0}),
                         CaseName());

struct NulCase {
    const char *name;
    std::string text;
    uint32_t line; // FirstNulLine
};

class LineReaderNul : public ::testing::TestWithParam<NulCase> {};

TEST_P(LineReaderNul, NamesTheLineOfTheFirstNul) {
    const NulCase &c = GetParam();
    const std::vector<char> exact(c.text.begin(), c.text.end());
    EXPECT_EQ(LineReader(exact.data(), exact.size()).FirstNulLine(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Table, LineReaderNul,
                         ::testing::Values(NulCase{"Empty", "", 0}, NulCase{"None", "a\nb\r\n", 0},
                                           NulCase{"First", std::string("\0", 1), 1},
                                           NulCase{"EndOfALine", std::string("a\0\nb", 4), 1},
                                           NulCase{"AfterCrLfAndBlankLines", std::string("a\r\n\n\nb\0", 7),
                                                   4},
                                           NulCase{"TheFirstOfTwo", std::string("a\n\0\n\0", 5), 2},
                                           NulCase{"AfterALongLine", kLong + std::string("\n\0", 2), 2}),
                         CaseName());

// ---- Fields -------------------------------------------------------------------

struct FieldsCase {
    const char *name;
    std::string line;
    std::vector<std::string> fields; // taken one after the other
    std::vector<bool> hadSpace;      // after each
    std::string rest;                // what is left: the last field of the line
};

class LineReaderFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(LineReaderFields, SplitAtSingleSpacesAndLeaveTheRest) {
    const FieldsCase &c = GetParam();
    const std::vector<char> exact(c.line.begin(), c.line.end());
    TextSpan rest{exact.data(), exact.size()};
    for (size_t i = 0; i < c.fields.size(); ++i) {
        bool hadSpace = !c.hadSpace[i];
        const TextSpan field = TakeField(&rest, &hadSpace);
        EXPECT_EQ(std::string(field.text, field.length), c.fields[i]) << "field " << i;
        EXPECT_EQ(hadSpace, c.hadSpace[i]) << "field " << i;
    }
    EXPECT_EQ(std::string(rest.text, rest.length), c.rest);
    EXPECT_EQ(rest.text + rest.length, exact.data() + exact.size()); // the rest ends where the line does
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineReaderFields,
    ::testing::Values(
        FieldsCase{"KeyAndValue", "key a value", {"key"}, {true}, "a value"},
        FieldsCase{"BareKey", "key", {"key"}, {false}, ""},
        FieldsCase{"KeyAndEmptyValue", "key ", {"key"}, {true}, ""},
        FieldsCase{"TwoSpacesMakeAnEmptyField", "key  v", {"key", ""}, {true, true}, "v"},
        FieldsCase{"FieldOfSpacesIsEmptyFields", "   ", {"", "", ""}, {true, true, true}, ""},
        FieldsCase{"RestKeepsItsSpaces", "file 1 2 a  b ", {"file", "1", "2"}, {true, true, true}, "a  b "},
        FieldsCase{"PastTheEnd", "a", {"a", ""}, {false, false}, ""},
        FieldsCase{"EmptyLine", "", {""}, {false}, ""}),
    CaseName());

// ---- The line at fault, as both formats name it -----------------------------------

// Both formats count lines with the one reader: the same line ends, blank
// lines and CR LF give the same line at fault. Each text has its first
// line, the `between`
// lines, then a line that each refuses: for a stray CR, or a destination
// line before the keys that must precede it (title, id).
struct FaultLineCase {
    const char *name;
    std::string between; // lines put after each format's first line
    std::string faulty;  // the line at fault
    uint32_t line;
};

class LineAtFault : public ::testing::TestWithParam<FaultLineCase> {};

TEST_P(LineAtFault, IsTheSameInTheManifestAndTheRecord) {
    const FaultLineCase &c = GetParam();
    Manifest manifest;
    std::string error;
    EXPECT_FALSE(ReadManifestText("gantry-manifest 1\r\n" + c.between + c.faulty, &manifest, &error));
    EXPECT_EQ(error.substr(0, error.find(':')), "manifest line " + std::to_string(c.line));

    InstallRecord record;
    uint32_t line = 0;
    const std::string text = "gantry-install-record 1\r\n" + c.between + c.faulty;
    EXPECT_NE(ParseInstallRecord(text.data(), text.size(), &record, &line), kRecordOk);
    EXPECT_EQ(line, c.line);
}

INSTANTIATE_TEST_SUITE_P(Table, LineAtFault,
                         ::testing::Values(FaultLineCase{"SecondLine", "", "destination \n", 2},
                                           FaultLineCase{"AfterBlankLines", "\n\r\n\n", "destination \n", 5},
                                           FaultLineCase{"AfterUnknownKeys", "later 1\r\nlater\n",
                                                         "destination \r\n", 4},
                                           FaultLineCase{"LastLineWithoutLf", "\n", "destination ", 3},
                                           FaultLineCase{"StrayCr", "\r\n", "destination C:\\A\r\r\n", 3},
                                           FaultLineCase{"StrayCrOnAnUnknownKey", "later\n", "later \rx", 3}),
                         CaseName());

} // namespace
