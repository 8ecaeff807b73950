// manifest_shortcut_test.cpp: the manifest's shortcuts, a block of a link,
// its target and optional lines each, as gantry-pack writes them and the
// installer library reads them; and the rule for a link's path.
#include <gtest/gtest.h>

#include <string>

#include "format/manifest.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/format/manifest_fixture.h"

namespace {

using manifesttest::kHead;
using manifesttest::kTail;
using manifesttest::Parse;
using testcommon::CaseName;

// Covers shortcuts on two levels: blocks inside a manifest text, read and written back, and
// CheckShortcutLink called directly on a link's path. Link builds the two lines a block cannot do
// without; tests append the optional lines to it. Refused texts are a table of tails put after
// kHead, so a block's link is on line kTail, its target on kTail + 1 and the first optional line
// on kTail + 2. The direct table needs no manifest and tells the kinds of fault apart by
// LinkFault.
std::string Link(const std::string &link, const std::string &target) {
    return "shortcut " + link + "\nshortcut-target " + target + "\n";
}

// The first block has all its optional lines in the order the reader asks for: arguments, working
// folder, icon, description. The second has none and begins right after the first one's
// description, so a new shortcut line is enough to end a block whose target has been read.
TEST(ManifestShortcut, ReadsEveryFieldAndWritesItBack) {
    Manifest m;
    const std::string text = std::string(kHead) + "file 0 1 1 00000000 app.exe\n" +
                             Link("$STARTMENU\\Gantry Demo\\Demo.lnk", "$DEST\\app.exe") +
                             "shortcut-arguments /start \"x y\"\n" + "shortcut-working-folder $DEST\n" +
                             "shortcut-icon 3 $DEST\\icons.dll\n" + "shortcut-description Starts the demo\n" +
                             Link("$DESKTOP\\Caf\xC3\xA9.lnk", "$WINDIR\\notepad.exe");
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    // An ASSERT, because the references below would reach past the end of a shorter vector.
    ASSERT_EQ(m.shortcuts.size(), 2u);
    const ManifestShortcut &first = m.shortcuts[0];
    EXPECT_EQ(first.link, "$STARTMENU\\Gantry Demo\\Demo.lnk");
    EXPECT_EQ(first.target, "$DEST\\app.exe");
    EXPECT_EQ(first.arguments, "/start \"x y\"");
    EXPECT_EQ(first.workingFolder, "$DEST");
    EXPECT_EQ(first.iconPath, "$DEST\\icons.dll");
    // The icon line holds the index first and then the path: "3 $DEST\icons.dll" gives 3 here and
    // the rest as iconPath.
    EXPECT_EQ(first.iconIndex, 3u);
    EXPECT_EQ(first.description, "Starts the demo");
    const ManifestShortcut &second = m.shortcuts[1];
    EXPECT_EQ(second.link, "$DESKTOP\\Caf\xC3\xA9.lnk");
    EXPECT_TRUE(second.arguments.empty() && second.workingFolder.empty() && second.iconPath.empty() &&
                second.description.empty());
    EXPECT_EQ(WriteManifest(m), text);
}

// A reader that predates shortcuts skips their lines as unknown keys; this
// one takes a block anywhere after the first line, the optional lines may
// be left out, and unknown or blank lines may stand between.
TEST(ManifestShortcut, AnywhereWithSomeLinesLeftOut) {
    Manifest m;
    // The first block goes from its target straight to the icon, leaving out the two lines that
    // may stand before it. The second link ends in ".LNK", which is accepted and kept as spelled.
    const std::string text = "gantry-manifest 1\n" + Link("$DESKTOP\\a.lnk", "x") +
                             "shortcut-icon 0 i.ico\n" + "title T\n" +
                             "shortcut $DESKTOP\\b.LNK\n\nlater x\nshortcut-target y\n" +
                             "shortcut-description d\n" + "destination C:\\T\nheader-length 81\nlayout raw\n";
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    ASSERT_EQ(m.shortcuts.size(), 2u);
    EXPECT_EQ(m.shortcuts[0].iconPath, "i.ico");
    EXPECT_EQ(m.shortcuts[1].link, "$DESKTOP\\b.LNK");
    EXPECT_EQ(m.shortcuts[1].description, "d");
}

struct ShortcutCase {
    const char *name;
    std::string tail;
    ManifestResult result;
    uint32_t line;
};

class ManifestShortcutReject : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ManifestShortcutReject, IsRefused) {
    Manifest m;
    // A number no case expects, so the reader has to set *line itself, to 0 as well when the text
    // is cut short.
    uint32_t line = 12345;
    EXPECT_EQ(Parse(std::string(kHead) + GetParam().tail, &m, &line), GetParam().result);
    EXPECT_EQ(line, GetParam().line);
}

// Until the target is read, another known key is out of order; after it, such a key ends the
// block, so "id P" passes and the shortcut-arguments line behind it, kTail + 3, is refused. Links
// are compared without regard to case: A.lnk and a.LNK clash, and the second link, at kTail + 2,
// is blamed. The long link comes to 9 + 247 + 4 = 260 bytes with its base and extension.
// 2147483648 is one more than a signed 32-bit number can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestShortcutReject,
    ::testing::Values(
        ShortcutCase{"NoBase", Link("Programs\\a.lnk", "x"), kManifestBadField, kTail},
        ShortcutCase{"OtherVariable", Link("$DEST\\a.lnk", "x"), kManifestBadField, kTail},
        ShortcutCase{"BaseAlone", Link("$DESKTOP\\", "x"), kManifestBadField, kTail},
        ShortcutCase{"BaseInLowerCase", Link("$desktop\\a.lnk", "x"), kManifestBadField, kTail},
        ShortcutCase{"VariableBelowBase", Link("$STARTMENU\\$DEST.lnk", "x"), kManifestBadField, kTail},
        ShortcutCase{"NotLnk", Link("$DESKTOP\\a.exe", "x"), kManifestBadField, kTail},
        ShortcutCase{"ClimbsOut", Link("$DESKTOP\\..\\a.lnk", "x"), kManifestBadPath, kTail},
        ShortcutCase{"DeviceName", Link("$DESKTOP\\con.lnk", "x"), kManifestBadPath, kTail},
        ShortcutCase{"Stream", Link("$DESKTOP\\a:b.lnk", "x"), kManifestBadPath, kTail},
        ShortcutCase{"LinkTooLong", Link("$DESKTOP\\" + std::string(247, 'a') + ".lnk", "x"),
                     kManifestTooLong, kTail},
        ShortcutCase{"SameLinkTwice", Link("$DESKTOP\\A.lnk", "x") + Link("$DESKTOP\\a.LNK", "y"),
                     kManifestBadPath, kTail + 2},
        ShortcutCase{"LinkNotUtf8", Link("$DESKTOP\\Caf\xE9.lnk", "x"), kManifestNotUtf8, kTail},
        ShortcutCase{"NoTarget", "shortcut $DESKTOP\\a.lnk\nshortcut-arguments x\n", kManifestBadOrder,
                     kTail + 1},
        ShortcutCase{"TwoLinksWithoutTarget", "shortcut $DESKTOP\\a.lnk\nshortcut $DESKTOP\\b.lnk\n",
                     kManifestBadOrder, kTail + 1},
        ShortcutCase{"FileInsideBlock", "shortcut $DESKTOP\\a.lnk\nfile 0 1 1 00000000 a\n",
                     kManifestBadOrder, kTail + 1},
        ShortcutCase{"EmptyTarget", "shortcut $DESKTOP\\a.lnk\nshortcut-target \n", kManifestBadField,
                     kTail + 1},
        ShortcutCase{"TargetTooLong", Link("$DESKTOP\\a.lnk", std::string(260, 't')), kManifestTooLong,
                     kTail + 1},
        ShortcutCase{"ArgumentsTooLong",
                     Link("$DESKTOP\\a.lnk", "x") + "shortcut-arguments " + std::string(1024, 'a') + "\n",
                     kManifestTooLong, kTail + 2},
        ShortcutCase{"OptionalOutOfOrder",
                     Link("$DESKTOP\\a.lnk", "x") + "shortcut-description d\n" + "shortcut-arguments a\n",
                     kManifestBadOrder, kTail + 3},
        ShortcutCase{"OptionalTwice",
                     Link("$DESKTOP\\a.lnk", "x") + "shortcut-arguments a\nshortcut-arguments b\n",
                     kManifestBadOrder, kTail + 3},
        ShortcutCase{"OptionalWithoutBlock", "shortcut-arguments a\n", kManifestBadOrder, kTail},
        ShortcutCase{"OptionalAfterBlockEnded", Link("$DESKTOP\\a.lnk", "x") + "id P\nshortcut-arguments a\n",
                     kManifestBadOrder, kTail + 3},
        ShortcutCase{"IconWithoutPath", Link("$DESKTOP\\a.lnk", "x") + "shortcut-icon 1\n", kManifestBadField,
                     kTail + 2},
        ShortcutCase{"IconIndexNotNumber", Link("$DESKTOP\\a.lnk", "x") + "shortcut-icon -1 i.ico\n",
                     kManifestBadNumber, kTail + 2},
        ShortcutCase{"IconIndexTooLarge", Link("$DESKTOP\\a.lnk", "x") + "shortcut-icon 2147483648 i.ico\n",
                     kManifestBadNumber, kTail + 2},
        ShortcutCase{"DescriptionNotUtf8", Link("$DESKTOP\\a.lnk", "x") + "shortcut-description \xC0\xAF\n",
                     kManifestNotUtf8, kTail + 2},
        ShortcutCase{"InsideRegistryValue", "registry string K\nshortcut $DESKTOP\\a.lnk\n",
                     kManifestBadOrder, kTail + 1},
        ShortcutCase{"CutAfterTheLink", "shortcut $DESKTOP\\a.lnk\n", kManifestMissingKey, 0}),
    CaseName());

struct LinkCase {
    const char *name;
    const char *link;
    LinkFault fault;
};

// Gives links to the rule itself, so a failure here points at the rule and not at the reading of
// lines.
class ShortcutLinkRule : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ShortcutLinkRule, Applies) {
    FolderVariable base = kFolderVariableCount;
    std::string below;
    EXPECT_EQ(CheckShortcutLink(GetParam().link, nullptr, &base, &below), GetParam().fault);
    // The base and the rest of the path are looked at only for an accepted link. For
    // "$DESKTOP/a.Lnk" the base's name is the 8 characters "$DESKTOP", and the rest starts at 8 +
    // 1, "a.Lnk": the separator, whichever slash it is, belongs to neither part.
    if (GetParam().fault == kLinkOk) {
        const std::string link = GetParam().link, name = FolderVariableName(base);
        EXPECT_EQ(link.compare(0, name.size(), name), 0);
        EXPECT_EQ(below, link.substr(name.size() + 1));
    }
}

// The base must be followed at once by a separator, so "$DESKTOPS" is no base, although it begins
// with one. A dollar sign further on is allowed when it starts no variable: "$1 off.lnk" passes,
// while "$DEST.lnk" below a base is refused in the table above. Only the end of the name decides
// the extension, which is why "x.lnk.txt" fails. "a.lnk." does not end in .lnk either, yet it is
// reported as kLinkPath: the fault in the path goes before the one in the extension.
INSTANTIATE_TEST_SUITE_P(Cases, ShortcutLinkRule,
                         ::testing::Values(LinkCase{"StartMenuFolder", "$STARTMENU\\Programs\\App\\a.lnk",
                                                    kLinkOk},
                                           LinkCase{"DesktopForwardSlash", "$DESKTOP/a.Lnk", kLinkOk},
                                           LinkCase{"DollarInName", "$DESKTOP\\$1 off.lnk", kLinkOk},
                                           LinkCase{"Prefixed", "$DESKTOPS\\a.lnk", kLinkNoBase},
                                           LinkCase{"Absolute", "C:\\a.lnk", kLinkNoBase},
                                           LinkCase{"LnkFolder", "$DESKTOP\\a.lnk\\", kLinkPath},
                                           LinkCase{"OnlyExtension", "$DESKTOP\\x.lnk.txt", kLinkNotLnk},
                                           LinkCase{"TrailingDot", "$DESKTOP\\a.lnk.", kLinkPath}),
                         CaseName());

} // namespace
