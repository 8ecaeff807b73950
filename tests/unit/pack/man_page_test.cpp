// man_page_test.cpp: gantry-pack(1) against the texts it is written from:
// every option row that build --help lists is a tagged paragraph with its
// whole help, a row for the project file alone is not there, the other
// commands' help is there as written, and roff's escapes are right.
#include <gtest/gtest.h>

#include <string>

#include "pack/cli/build_option_table.h"
#include "pack/cli/cli.h"
#include "pack/cli/man_page.h"
#include "pack/cli/project_file.h"
#include "pack/read/extract_command.h"
#include "tests/unit/common/case_name.h"

namespace {

struct RoffCase {
    const char *name;
    const char *text;
    const char *roff;
};

const RoffCase kRoffCases[] = {
    {"Plain", "a b", "a b"},
    {"Hyphens", "--entry -o", "\\-\\-entry \\-o"},
    {"Backslash", "$DEST\\app.exe", "$DEST\\eapp.exe"},
    {"DotAtLineStart", ".lnk is added\n.x", "\\&.lnk is added\n\\&.x"},
    {"QuoteAtLineStart", "'x' and 'y'", "\\&'x' and 'y'"},
    {"DotInsideALine", "a.txt", "a.txt"},
};

class RoffTextTest : public ::testing::TestWithParam<RoffCase> {};

TEST_P(RoffTextTest, EscapesWhatRoffWouldRead) {
    EXPECT_EQ(pack::RoffText(GetParam().text), GetParam().roff);
}

INSTANTIATE_TEST_SUITE_P(Texts, RoffTextTest, ::testing::ValuesIn(kRoffCases), testcommon::CaseName());

TEST(ManPage, EveryListedOptionIsAParagraphWithItsHelp) {
    const std::string page = pack::ManPage("9.8.7", "2027-01-05");
    EXPECT_EQ(page.rfind(".TH GANTRY\\-PACK 1 \"2027-01-05\" \"gantry\\-pack 9.8.7\"", 0), 0u) << page;
    std::string pending; // the names of rows listed with the next one
    int listed = 0;
    for (size_t i = 0; i < pack::kBuildOptionCount; ++i) {
        const pack::BuildOption &row = pack::kBuildOptions[i];
        const std::string bold = "\\fB" + pack::RoffText(row.name) + "\\fR";
        if (row.help == nullptr) {
            EXPECT_EQ(page.find(bold), std::string::npos) << row.name << " is for the project file alone";
            continue;
        }
        if (row.section != nullptr) {
            std::string heading = row.section;
            heading.pop_back(); // its colon
            EXPECT_NE(page.find(".SS \"" + pack::RoffText(heading) + "\"\n"), std::string::npos) << heading;
        }
        std::string tag = bold;
        if (row.valueForm != nullptr) tag += " \\fI" + pack::RoffText(row.valueForm) + "\\fR";
        pending += (pending.empty() ? "" : ", ") +
                   std::string(row.shortName ? "\\fB" + pack::RoffText(row.shortName) + "\\fR, " : "") + tag;
        if (*row.help == '\0') continue;
        std::string help = row.help;
        for (char &c : help)
            if (c == '\n') c = ' ';
        EXPECT_NE(page.find(".TP\n" + pending + "\n" + pack::RoffText(help) + "\n"), std::string::npos)
            << row.name << "\n"
            << page;
        pending.clear();
        ++listed;
    }
    EXPECT_GT(listed, 40); // the table's rows, not a few of them
}

TEST(ManPage, HoldsTheOtherTextsAsWritten) {
    const std::string page = pack::ManPage("1", "2027-01-05");
    for (const char *text : {pack::kToolHelp, pack::kBuildUsage, pack::kBuildNotes, pack::kInspectHelp,
                             pack::kExtractHelp, pack::kInitHelp}) {
        std::string body = text;
        while (body.back() == '\n') body.pop_back();
        EXPECT_NE(page.find(".nf\n" + pack::RoffText(body) + "\n.fi\n"), std::string::npos) << text;
    }
    for (const char *section : {".SH ENVIRONMENT\n", "SOURCE_DATE_EPOCH", "NO_COLOR", ".SH EXIT STATUS\n"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

} // namespace
