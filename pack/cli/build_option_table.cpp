// build_option_table.cpp: the rows of `gantry-pack build`'s options, their
// handlers and value parsers, and the help text printed from them.
//
// The help lists each row as "  NAME VALUE" with its help from column 29.
// A name that just fills the column is followed by one space, one that runs
// past it by two (so that the help does not read as more of the value
// form), and one longer than kHelpBesideMax characters by its help on the
// next line. The numbers the
// help gives are pinned below to the constants the parsers use.
#include "pack/cli/build_option_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

#include "format/manifest.h"
#include "pack/build/volume_splitter.h"
#include "pack/common/arg_reader.h"
#include "pack/common/payload_format.h"

namespace pack {

namespace {

// Both ends are inclusive and bound what SizeSlot accepts, so they also bound the index it uses on
// c.options->slots. Slot 2 and slot 13 are just outside the range, and the last static_assert of
// this group ties both ends to their neighbours.
constexpr uint32_t kFirstLibrarySlot = 3; // sizeTable slots for the installer library
constexpr uint32_t kLastLibrarySlot = 12;
// Bits only the named options may set: the show mode and the layout.
constexpr uint32_t kReservedFlagBits = GANTRY_FLAG_SHOW_MASK | GANTRY_FLAG_ZIP;
// Upper bound of --jobs, inclusive. The message of that option spells out 1..1024, so the number
// and the text have to change together.
constexpr unsigned kMaxJobs = 1024;

// These checks exist because the help and the messages carry the numbers as plain text. Changing
// one of the constants stops the build here until the wording that quotes it has been brought into
// step.
static_assert(kMaxLibraryPathChars == 254, "the --installed-library help gives the bound");
static_assert(kLicenseMax == 61440, "the --license help gives the bound");
static_assert(kMinLevel == 1 && kMaxLevel == 12 && kDefaultLevel == 12, "the --level help gives the range");
static_assert(kMaxVolumes == 99, "the --volume-size help gives the bound");
// The library's slots must begin right after the last slot before them and end right before the
// archive slot: 2 + 1 = 3 and 12 + 1 = 13. A slot added to the format in between would break one
// of the two equalities.
static_assert(kFirstLibrarySlot == GANTRY_SIZE_LIBRARY_STORED + 1 &&
                  kLastLibrarySlot + 1 == GANTRY_SIZE_ARCHIVE,
              "the --size-slot help gives 3..12, between the tool's slots 0-2 and 13");

// Indent and name width together make the 29 blanks that WriteBuildHelp puts before each continued
// help line, so changing either moves the whole help column.
constexpr size_t kHelpIndent = 2;     // before a name
constexpr size_t kHelpNameWidth = 27; // a name and its value form, then the help: column 29
// "--registry KEY|NAME|TYPE|DATA" is 10 + 1 + 18 = 29 characters. It is allowed to run two past
// the column instead of pushing its help to a line of its own.
constexpr size_t kHelpBesideMax = 29; // --registry's: a longer one puts its help on the next line

// The leading # is optional and only one is dropped. Exactly six hex digits must remain, so short
// forms such as #fff are refused. On failure rgb is left as it was, and the message quotes the
// text as given, with its #.
Status ParseColour(const std::string &option, const std::string &text, int rgb[3]) {
    std::string digits = text;
    if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            // The cast matters for bytes above 0x7f: where char is signed they would reach
            // isxdigit as negative numbers, which is undefined behaviour.
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return Usage(option + ": \"" + text + "\" is not a colour #rrggbb");
    // Takes the digits in pairs at offsets 0, 2 and 4, so "#ff8000" gives 255, 128, 0. std::stoi
    // throws on text without a number, which the digit check above has already ruled out.
    for (int k = 0; k < 3; ++k) rgb[k] = std::stoi(digits.substr(2 * k, 2), nullptr, 16);
    return Ok();
}

// Splits at each comma first and parses afterwards, so a wrong count is reported as such before
// any single value is judged. Values go straight into ramp: if the fourth is bad, the first three
// are already stored, and the caller has to go by the returned status.
Status ParseRamp(const std::string &text, int16_t ramp[GANTRY_RAMP_VALUES]) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        size_t comma = text.find(',', begin);
        // Empty parts are kept, so "1,2,3,4,5,6," yields seven parts and fails the count, while
        // "1,,3,4,5,6" yields six and leaves the empty one to ParseSigned16. The last part has no
        // comma after it and runs to the end of the text.
        parts.push_back(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    if (parts.size() != GANTRY_RAMP_VALUES)
        return Usage("--ramp: \"" + text +
                     "\" is not six values START_R,START_G,START_B,DELTA_R,DELTA_G,DELTA_B");
    for (size_t i = 0; i < parts.size(); ++i) {
        Status status = ParseSigned16("--ramp", parts[i], &ramp[i]);
        if (!status.ok()) return status;
    }
    return Ok();
}

// Needs exactly two digits for each byte, with no 0x prefix and no separators, since x and blanks
// fail the digit test. Nothing is written to extra unless the whole text passes.
Status ParseExtra(const std::string &text, uint8_t extra[GANTRY_HEADER_EXTRA]) {
    if (text.size() != 2 * GANTRY_HEADER_EXTRA || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return Usage("--extra: \"" + text + "\" is not 16 hex digits");
    // The first pair is the first byte, so the text reads in the order the bytes are stored: a
    // value starting "0a01" sets extra[0] to 10 and extra[1] to 1. Two hex digits are at most 255,
    // so the cast loses nothing.
    for (int i = 0; i < GANTRY_HEADER_EXTRA; ++i)
        extra[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * static_cast<size_t>(i), 2), nullptr, 16));
    return Ok();
}

// An unsigned value of at most `max` into *out.
template <typename T> Status Number(const OptionCall &c, uint64_t max, T *out) {
    // Parsed into 64 bits and narrowed only on success, so *out keeps its earlier value when the
    // text is refused. The cast does not check anything itself: max must be a value that T can
    // hold.
    uint64_t number = 0;
    Status status = ParseUnsigned(c.option, c.value, max, false, &number);
    if (status.ok()) *out = static_cast<T>(number);
    return status;
}

// --entry FILE[=NAME]: the name after the first "=", as --install splits.
Status Entry(const OptionCall &c) {
    ExtraEntry entry;
    // Only the first "=" divides, so "a=b=c" is the source "a" stored as "b=c", and a source path
    // with "=" in it cannot be written in this form. Without any "=", equals is npos and substr
    // takes the whole value as the source.
    size_t equals = c.value.find('=');
    entry.source = c.value.substr(0, equals);
    // "docs/readme.txt" is stored as "readme.txt". The default applies only when there is no "=":
    // "FILE=" asks for an empty name and is refused below, and so is a source ending in a slash,
    // whose filename() is empty.
    entry.name = equals == std::string::npos ? std::filesystem::path(entry.source).filename().string()
                                             : c.value.substr(equals + 1);
    // Records where the request came from. An origin supplied with the call wins; otherwise the
    // option and its value stand in for it.
    entry.origin = c.origin.empty() ? c.option + " " + c.value : c.origin;
    if (entry.source.empty()) return Usage(c.option + " " + c.value + ": no source file");
    if (entry.name.empty()) return Usage(c.option + " " + c.value + ": no name to store the entry under");
    // A std::string can hold a zero byte in the middle, so it is searched for explicitly as well
    // as checking the encoding. The entry joins the list only after all these checks have passed.
    if (entry.name.find('\0') != std::string::npos || !IsUtf8(entry.name))
        return Usage(c.option + " " + c.value + ": the name must be UTF-8 without zero bytes");
    c.options->entries.push_back(entry);
    return Ok();
}

// Serves both --install and --install-dir, telling them apart by the option's name. A pattern is
// not recognised here: "*.dll" is recorded as an ordinary kFile request with the pattern as its
// source.
Status Install(const OptionCall &c) {
    InstallRequest request;
    request.kind = c.option == "--install" ? InstallKind::kFile : InstallKind::kFolder;
    const size_t equals = c.value.find('=');
    request.source = c.value.substr(0, equals);
    // Keeps "SOURCE" and "SOURCE=" apart. Both leave destination empty, but the second has
    // hasDestination set, which for a folder asks for the destination folder itself, while the
    // first asks for the default path.
    request.hasDestination = equals != std::string::npos;
    if (request.hasDestination) request.destination = c.value.substr(equals + 1);
    request.origin = c.origin.empty() ? c.option + " " + c.value : c.origin;
    if (request.source.empty())
        return Usage(c.option + " " + c.value +
                     (request.kind == InstallKind::kFile ? ": no source file" : ": no source folder"));
    // A project file's own exclusions for this folder follow it as --exclude-here.
    c.options->installs.push_back(request);
    return Ok();
}

// Takes K=V such as "5=4096". The slot is checked first, then the number, then repetition, and
// c.options->slots is written last, so a refused option changes no slot value.
Status SizeSlot(const OptionCall &c) {
    const size_t equals = c.value.find('=');
    if (equals == std::string::npos) return Usage("--size-slot: \"" + c.value + "\" is not K=V");
    uint64_t slot = 0, number = 0;
    // ParseUnsigned enforces only the upper bound, so the lower one is tested separately. Its own
    // message is replaced so that "x", "2" and "13" all get the same explanation of the allowed
    // range.
    Status status = ParseUnsigned(c.option, c.value.substr(0, equals), kLastLibrarySlot, false, &slot);
    if (!status.ok() || slot < kFirstLibrarySlot)
        return Usage("--size-slot: slot \"" + c.value.substr(0, equals) +
                     "\" is not 3..12 (0-2 and 13 are set by the tool)");
    status = ParseUnsigned(c.option, c.value.substr(equals + 1), UINT32_MAX, false, &number);
    if (!status.ok()) return status;
    // insert() reports false in .second when the slot is already in the set. The set holds
    // numbers, not text, so two spellings of the same slot number count as a repeat. A slot is
    // marked only once its value has parsed.
    if (!c.state->slotsSeen.insert(static_cast<uint32_t>(slot)).second)
        return Usage("--size-slot: slot " + std::to_string(slot) + " given twice");
    c.options->slots[slot] = static_cast<uint32_t>(number);
    return Ok();
}

// Shared by --ramp-from and --ramp-to. The colours stay in the parse state and not in the options,
// each with a flag telling that it was given, which separates a chosen colour from an untouched
// default.
Status Colour(const OptionCall &c) {
    const bool from = c.option == "--ramp-from";
    Status status = ParseColour(c.option, c.value, from ? c.state->from : c.state->to);
    // The conditional picks which of the two flags to assign, not a value. It runs only after a
    // successful parse, so a set flag means that the matching three components are filled in.
    if (status.ok()) (from ? c.state->rampFrom : c.state->rampTo) = true;
    return status;
}

} // namespace

// clang-format off
const BuildOption kBuildOptions[] = {
    {"inputs:", "-o", "--output", "SETUP",
     "the setup program to write (written beside it, then renamed);\n"
     "\"-\", a character device or a FIFO is written through once\n"
     "verified (one file: no --volume-size split), a symbolic link's\n"
     "file is replaced, anything else that is not a file is refused",
     [](const OptionCall &c) { c.options->output = c.value; return Ok(); }, ProjectKey::kPath},
    {nullptr, nullptr, "--stub", "STUB",
     "the launcher stub (default: gantry-stub.exe, below)",
     [](const OptionCall &c) { c.options->stub = c.value; return Ok(); }, ProjectKey::kPath},
    {nullptr, nullptr, "--first", "FILE",
     "the first entry (plain mode)",
     [](const OptionCall &c) { c.options->first = c.value; return Ok(); }, ProjectKey::kPath},
    {nullptr, nullptr, "--library", "DLL",
     "the installer library, carried as the second entry\n"
     "(install mode's default: gantry-installer.dll, below)",
     [](const OptionCall &c) { c.options->library = c.value; return Ok(); }, ProjectKey::kPath},
    {nullptr, nullptr, "--installed-library", "PATH",
     "instead, an installed copy the launcher loads (at most 254 characters)",
     [](const OptionCall &c) { c.options->installedLibrary = c.value; return Ok(); }, ProjectKey::kText},
    {nullptr, nullptr, "--library-size", "N",
     "the size that installed copy must have",
     [](const OptionCall &c) {
         // Marks the size as given, so that an explicit 0 differs from no --library-size at all.
         // It is set before the number is parsed, so it says nothing about whether the number was
         // good; the returned status does.
         c.options->hasLibrarySize = true;
         return Number(c, UINT32_MAX, &c.options->librarySize);
     }, ProjectKey::kInteger},
    {nullptr, nullptr, "--entry", "FILE[=NAME]",
     "a further entry, stored under NAME (default: FILE's own name);\n"
     "no two of them may share a name (repeatable)",
     Entry},

    {"install mode (the first entry is a generated install manifest):", nullptr, "--install", "SOURCE[=DEST]",
     "a file to install at DEST, relative to the destination folder,\n"
     "\\ or / separators (default: SOURCE's path below the root, or\n"
     "its name when it lies outside the root) (repeatable)",
     Install},
    {nullptr, nullptr, "--install", "PATTERN[=DEST]",
     "the files a pattern matches: * and ? within a name, ** for any\n"
     "folders; each keeps its path below the root (or below the\n"
     "pattern's leading folders, under the folder DEST)",
     nullptr},
    {nullptr, nullptr, "--install-dir", "FOLDER[=DEST]",
     "a folder and everything in it, empty folders included, under\n"
     "the folder DEST (default: FOLDER's path below the root;\n"
     "DEST empty or . for the destination folder itself)",
     Install},
    {nullptr, nullptr, "--exclude-here", "PATTERN",
     nullptr, // the project file's exclusions of the folder just before
     [](const OptionCall &c) {
         // This option is an internal carrier for a project file's settings. Typed on the command
         // line it gets the same answer as an unknown option, and the check for an empty list also
         // protects the back() call below.
         if (!c.projectArgs || c.options->installs.empty()) return Usage("build: unknown option " + c.option);
         // Attaches to the most recently added request, so order matters: the exclusions have to
         // come directly after their own --install-dir, before another install is added.
         // --exclude, in contrast, fills the list that applies to all of them.
         c.options->installs.back().excludes.push_back(c.value);
         return Ok();
     }},
    {nullptr, nullptr, "--exclude", "PATTERN",
     "leave out what matches, in every folder and pattern: a name\n"
     "(*.pdb, .git) anywhere, or a path with / from the folder walked",
     [](const OptionCall &c) {
         // An empty pattern is refused here and not stored, so the list gains no entry that is an
         // empty string.
         if (c.value.empty()) return Usage("--exclude: empty pattern");
         c.options->excludes.push_back(c.value);
         return Ok();
     }},
    {nullptr, nullptr, "--root", "FOLDER",
     "where relative sources are read from and what their default\n"
     "destinations are relative to (default: the current folder, or\n"
     "the project file's folder)",
     [](const OptionCall &c) {
         c.options->root = c.value;
         if (c.value.empty()) return Usage("--root: empty");
         // Reached only for a non-empty value, so hasRoot being true implies that root holds some
         // text.
         c.options->hasRoot = true;
         return Ok();
     }},
    {nullptr, nullptr, "--title", "T",
     "product title (default: SETUP's name without extension)",
     [](const OptionCall &c) { c.options->title = c.value; c.options->hasTitle = true; return Ok(); }, ProjectKey::kText},
    {nullptr, nullptr, "--destination", "D",
     "default destination folder (default: $PROGRAMFILES\\<title>;\n"
     "$LOCALAPPDATA\\Programs\\<title> with --scope user)",
     [](const OptionCall &c) { c.options->destination = c.value; c.options->hasDestination = true; return Ok(); }, ProjectKey::kText},
    {nullptr, nullptr, "--run-after", "CMD",
     "command to run after an interactive install; $DEST stands for\n"
     "the destination, the other folder variables for their\n"
     "folders, and a word holding one is quoted for you",
     [](const OptionCall &c) { c.options->runAfter = c.value; c.options->hasRunAfter = true; return Ok(); }, ProjectKey::kText},
    {nullptr, nullptr, "--run-after-silent", nullptr,
     "start the --run-after command after a silent (/S) install too",
     [](const OptionCall &c) { c.options->runAfterSilent = true; return Ok(); }, ProjectKey::kFlag},

    {"pages (install mode):", nullptr, "--license", "FILE",
     "show FILE (UTF-8 text, at most 61440 bytes) on a licence page\n"
     "before the destination; Next waits for \"I accept\" (a silent\n"
     "run takes the acceptance as given)",
     [](const OptionCall &c) { return ParseLicenseOption(c.value, c.options); }, ProjectKey::kPath},
    {nullptr, nullptr, "--run-label", "NAME",
     "the finish page's \"Run NAME\" check box (needs --run-after;\n"
     "default: the command's program name without .exe)",
     [](const OptionCall &c) { return ParseRunLabel(c.value, c.options); }, ProjectKey::kText},

    {"product (install mode; folder variables in --destination, see below):", nullptr, "--scope", "machine|user",
     "install for all users (default: $PROGRAMFILES, HKLM) or for the\n"
     "user alone (default: $LOCALAPPDATA\\Programs, HKCU)",
     [](const OptionCall &c) { return ParseScope(c.value, c.options); }, ProjectKey::kText},
    {nullptr, nullptr, "--id", "ID",
     "register the product under ID (Add/Remove Programs), write an\n"
     "uninstaller, and replace an earlier install of the same ID;\n"
     "--registry and --shortcut need it (only the uninstaller\n"
     "removes what they make)",
     [](const OptionCall &c) { return ParseProductId(c.value, c.options); }, ProjectKey::kText},
    {nullptr, nullptr, "--version", "V",
     "the registered version (needs --id)",
     [](const OptionCall &c) { return ParseProductText(c.option, c.value, kProductVersionMax, &c.options->version); }, ProjectKey::kText},
    {nullptr, nullptr, "--publisher", "P",
     "the registered publisher (needs --id)",
     [](const OptionCall &c) { return ParseProductText(c.option, c.value, kProductPublisherMax, &c.options->publisher); }, ProjectKey::kText},
    {nullptr, nullptr, "--run-after-folder", "FOLDER",
     "the folder run-after starts in (default: $DEST); may hold\n"
     "folder variables; needs --run-after",
     [](const OptionCall &c) {
         // The same parser as for --version and --publisher, here with the Windows path length as
         // its limit in place of a limit for product text.
         return ParseProductText(c.option, c.value, kWindowsPathMax, &c.options->runAfterFolder);
     }, ProjectKey::kText},
    {nullptr, nullptr, "--min-windows", "MAJOR.MINOR",
     "refuse to install (status 10) on Windows older than this\n"
     "(6.1 Windows 7, 6.2 8, 6.3 8.1, 10.0 10 and 11)",
     [](const OptionCall &c) {
         // ParseWindowsVersion reports plain success or failure and not a Status, so the message
         // is composed here.
         if (!ParseWindowsVersion(c.value, &c.options->minWindows))
             return Usage("--min-windows: \"" + c.value + "\" is not MAJOR.MINOR (such as 6.1)");
         return Ok();
     }, ProjectKey::kText},
    {nullptr, nullptr, "--allow-downgrade", nullptr,
     "let the setup replace a later --version of the same ID (by\n"
     "default it refuses, status 9, and changes nothing)",
     [](const OptionCall &c) { c.options->allowDowngrade = true; return Ok(); }, ProjectKey::kFlag},
    {nullptr, nullptr, "--registry", "KEY|NAME|TYPE|DATA",
     "a value to write below HKLM (HKCU with --scope user) and\n"
     "remove at uninstall; TYPE string, expand or dword; DATA takes\n"
     "the rest and may hold folder variables ($DEST); repeatable",
     [](const OptionCall &c) {
         // Parsed into a local value and appended only on success, so a refused row leaves no
         // half-filled element behind. --file-type hands this same registry list to its parser, so
         // the list can hold values from both options.
         ManifestRegistryValue value;
         Status status = ParseRegistryValue(c.value, &value);
         if (status.ok()) c.options->registry.push_back(value);
         return status;
     }},
    {nullptr, nullptr, "--file-type", ".EXT|PROGID|DESCRIPTION|ICON|COMMAND",
     "register a file type below Software\\Classes (HKLM; HKCU with\n"
     "--scope user): .EXT opens as PROGID, shown as DESCRIPTION with\n"
     "ICON (may be empty), opened with COMMAND (the rest; may hold\n"
     "folder variables: \"$DEST\\app.exe\" \"%1\"); a value there before\n"
     "is put back at uninstall; repeatable",
     [](const OptionCall &c) { return ParseFileType(c.value, &c.options->registry); }},
    {nullptr, nullptr, "--path-entry", "FOLDER",
     "a folder to append to the PATH list (the machine's; the user's\n"
     "with --scope user) once, taken out alone at uninstall; may\n"
     "begin with a folder variable ($DEST\\bin); needs --id; repeatable",
     [](const OptionCall &c) { return ParsePathEntry(c.value, &c.options->pathEntries); }},
    {nullptr, nullptr, "--shortcut", "LINK|TARGET[|ARGS[|WORKING-FOLDER[|ICON[,INDEX][|DESCRIPTION]]]]",
     "a shortcut to create at install and remove at uninstall: LINK\n"
     "is $STARTMENU\\... or $DESKTOP\\... (the common folders, the\n"
     "user's with --scope user; .lnk is added when missing); TARGET,\n"
     "WORKING-FOLDER and ICON may hold folder variables ($DEST);\n"
     "empty fields are left out, ICON's ,INDEX is its icon number,\n"
     "DESCRIPTION takes the rest; repeatable",
     [](const OptionCall &c) {
         // As with --registry, the shortcut is built in a local and joins the list only when the
         // whole text was accepted.
         ManifestShortcut shortcut;
         Status status = ParseShortcut(c.value, &shortcut);
         if (status.ok()) c.options->shortcuts.push_back(shortcut);
         return status;
     }},

    {"the setup's resources (what Windows shows and how it starts the setup):", nullptr, "--execution-level",
     "LEVEL",
     "the manifest's asInvoker, requireAdministrator or highestAvailable\n"
     "(default: requireAdministrator with --scope machine, else asInvoker)",
     [](const OptionCall &c) { return ParseExecutionLevelOption(c.value, c.options); }, ProjectKey::kText},
    {nullptr, nullptr, "--copyright", "TEXT",
     "the version information's copyright (the title, --version and\n"
     "--publisher give the rest)",
     [](const OptionCall &c) { return ParseCopyright(c.value, c.options); }, ProjectKey::kText},
    {nullptr, nullptr, "--icon", "FILE.ico",
     "the setup's and the uninstaller's icon: every image of FILE.ico",
     [](const OptionCall &c) { return ParseIconOption(c.value, c.options); }, ProjectKey::kPath},

    {"payload header:", nullptr, "--layout", "raw|zip",
     "entry layout (flags bit 8); default raw",
     [](const OptionCall &c) {
         // Compared exactly, so "ZIP" or "Raw" is refused. The layout bit has to be set through
         // this option, because --flags rejects it.
         if (c.value == "raw")
             c.options->layout = Layout::kRaw;
         else if (c.value == "zip")
             c.options->layout = Layout::kZip;
         else
             return Usage("--layout: \"" + c.value + "\" is neither raw nor zip");
         return Ok();
     }, ProjectKey::kText},
    {nullptr, nullptr, "--show", "0..3",
     "backdrop: 0 maximised (default), 1 banner, 2 hidden, 3 default (bits 0-1)",
     [](const OptionCall &c) { return Number(c, 3, &c.options->showMode); }, ProjectKey::kInteger},
    {nullptr, nullptr, "--caption", nullptr,
     "captioned window instead of a pop-up (bit 3)",
     [](const OptionCall &c) { c.options->caption = true; return Ok(); }, ProjectKey::kFlag},
    {nullptr, nullptr, "--palette", nullptr,
     "make the ramp palette (bit 7)",
     [](const OptionCall &c) { c.options->palette = true; return Ok(); }, ProjectKey::kFlag},
    {nullptr, nullptr, "--no-ramp", nullptr,
     "do not paint the ramp (bit 12)",
     [](const OptionCall &c) { c.options->noRamp = true; return Ok(); }, ProjectKey::kFlag},
    {nullptr, nullptr, "--count-writes", nullptr,
     "count written bytes in bytesWritten (bit 16)",
     [](const OptionCall &c) { c.options->countWrites = true; return Ok(); }, ProjectKey::kFlag},
    {nullptr, nullptr, "--flags", "N",
     "further flag bits, OR-ed with the above (not bits 0-1 or 8)",
     [](const OptionCall &c) {
         // Held in a local first, because the reserved bits must be checked before anything
         // reaches moreFlags.
         uint32_t bits = 0;
         Status status = Number(c, UINT32_MAX, &bits);
         if (!status.ok()) return status;
         // The show mode and the layout have options of their own. Letting the same bits in here
         // could contradict them, for instance 0x100 (bit 8) beside --layout raw. One reserved bit
         // is enough to refuse the whole number.
         if (bits & kReservedFlagBits) return Usage("--flags: bits 0-1 and 8 are set with --show and --layout");
         // OR-ed and not assigned, so repeated --flags add up: 0x10 followed by 0x20 leaves 0x30.
         // A later --flags can therefore not clear a bit that an earlier one set.
         c.options->moreFlags |= bits;
         return Ok();
     }, ProjectKey::kInteger},
    {nullptr, nullptr, "--ramp-from", "#rrggbb",
     "", // listed with --ramp-to
     Colour, ProjectKey::kText},
    {nullptr, nullptr, "--ramp-to", "#rrggbb",
     "the ramp's top and bottom colours (default #0000ff to #000000)",
     Colour, ProjectKey::kText},
    {nullptr, nullptr, "--ramp", "R,G,B,DR,DG,DB",
     "the ramp's start and deltas as raw signed 16-bit values",
     [](const OptionCall &c) {
         Status status = ParseRamp(c.value, c.options->ramp);
         // Set only when all values parsed. ParseRamp may already have stored some of them when it
         // fails, so this flag, not the array's content, tells that a raw ramp was given.
         if (status.ok()) c.state->rampRaw = true;
         return status;
     }, ProjectKey::kText},
    {nullptr, nullptr, "--extra", "HEX16",
     "the eight headerExtra bytes, 16 hex digits in byte order",
     [](const OptionCall &c) { return ParseExtra(c.value, c.options->extra); }, ProjectKey::kText},
    {nullptr, nullptr, "--size-slot", "K=V",
     "size slot K (3..12) for the installer library (repeatable)",
     SizeSlot},
    {nullptr, nullptr, "--size-check", "on|off",
     "slot 13 = the setup file's final length (default on)",
     [](const OptionCall &c) {
         // Only these two exact words are accepted; other spellings such as "yes" or "1" are a
         // usage error and leave the setting as it was.
         if (c.value == "on")
             c.options->sizeCheck = true;
         else if (c.value == "off")
             c.options->sizeCheck = false;
         else
             return Usage("--size-check: \"" + c.value + "\" is neither on nor off");
         return Ok();
     }},

    {"work:", nullptr, "--level", "1..12",
     "libdeflate compression level (default 12)",
     [](const OptionCall &c) {
         uint64_t level = 0;
         // The call bounds the level from above and the next line from below. Both failures share
         // one message, so 0 and 13 are answered alike.
         Status status = ParseUnsigned(c.option, c.value, kMaxLevel, false, &level);
         if (!status.ok() || level < kMinLevel) return Usage("--level: \"" + c.value + "\" is not 1..12");
         c.options->level = static_cast<int>(level);
         return Ok();
     }, ProjectKey::kInteger},
    {nullptr, nullptr, "--volume-size", "N[k|M|G]",
     "split into SETUP, <stem>.w02, <stem>.w03, ... (at most 99 volumes)",
     [](const OptionCall &c) {
         uint64_t size = 0;
         // The one ParseUnsigned call in this table that passes true, matching the k, M or G that
         // its value form allows after the number. A size of 0 is refused along with whatever does
         // not parse.
         Status status = ParseUnsigned(c.option, c.value, kMaxArchiveLength, true, &size);
         if (!status.ok() || size == 0)
             return Usage("--volume-size: \"" + c.value + "\" is not a size from 1 byte to 2 GB - 1");
         c.options->volumeSize = size;
         return Ok();
     }, ProjectKey::kSize},
    {nullptr, nullptr, "--jobs", "N",
     "compression threads (default: one per core)",
     [](const OptionCall &c) {
         uint64_t jobs = 0;
         Status status = ParseUnsigned(c.option, c.value, kMaxJobs, false, &jobs);
         // 0 is an error and not a way to ask for the default: one thread per core is had by
         // leaving the option out.
         if (!status.ok() || jobs == 0) return Usage("--jobs: \"" + c.value + "\" is not 1..1024");
         c.options->jobs = static_cast<unsigned>(jobs);
         return Ok();
     }, ProjectKey::kInteger},
    {nullptr, nullptr, "--no-verify", nullptr,
     "skip decoding the result through the launcher's engine",
     [](const OptionCall &c) { c.options->verify = false; return Ok(); }},
    {nullptr, nullptr, "--dry-run", nullptr,
     "check every input and print the plan (files, sizes, destinations,\n"
     "volumes); write nothing",
     [](const OptionCall &c) { c.options->dryRun = true; return Ok(); }},
    {nullptr, "-q", "--quiet", nullptr,
     "no progress and no summary",
     [](const OptionCall &c) { c.options->quiet = true; return Ok(); }},
    {nullptr, "-h", "--help", nullptr,
     "this text",
     [](const OptionCall &c) { c.options->help = true; return Ok(); }},
};
// clang-format on
const size_t kBuildOptionCount = sizeof kBuildOptions / sizeof kBuildOptions[0];

// Matches the whole long or short name exactly, without abbreviations and without splitting off an
// "=value". The first matching row wins. The result points into the static table, so it stays
// valid and must not be freed; an unknown option gives nullptr.
const BuildOption *FindBuildOption(const std::string &option) {
    for (const BuildOption &row : kBuildOptions) {
        // A row without a handler exists only for the help, like the second --install row that
        // explains patterns. Skipping it means that a returned row has a handler to call, wherever
        // such a row stands in the table.
        if (row.handler == nullptr) continue;
        if (option == row.name || (row.shortName != nullptr && option == row.shortName)) return &row;
    }
    return nullptr;
}

// Printed ahead of the rows. The empty line at its end separates the text from the first section
// heading, which WriteBuildHelp writes without a blank line of its own.
const char *const kBuildUsage =
    "usage: gantry-pack build [PROJECT.toml] [options]\n"
    "       gantry-pack build -o SETUP --stub STUB --first FILE\n"
    "                         (--library DLL | --installed-library PATH --library-size N)\n"
    "                         [--entry FILE[=NAME]]... [options]\n"
    "       gantry-pack build -o SETUP --stub STUB --library DLL\n"
    "                         (--install SOURCE[=DEST] | --install-dir FOLDER[=DEST])...\n"
    "                         [--exclude PATTERN]... [--root FOLDER] [--title T] [--destination D]\n"
    "                         [--run-after CMD [--run-after-silent]] [--license FILE]\n"
    "                         [--entry FILE[=NAME]]... [options]\n"
    "\n"
    "Copies the launcher stub to SETUP and appends the payload header and the\n"
    "entries: the first entry, the library entry (unless an installed library is\n"
    "named), then the --install files and the --entry files in option order.\n"
    "A PROJECT.toml holds the same settings (gantry-pack init writes an example);\n"
    "options given beside it replace its values and add to its files and folders.\n"
    "\n";

// Printed after the last row, and therefore starts with the line break that sets it apart. The
// stub and library names, the folder variables and the exit statuses are plain text here, not
// derived from constants.
const char *const kBuildNotes =
    "\n"
    "Without --stub, gantry-stub.exe (and in install mode without a library,\n"
    "gantry-installer.dll) is taken from ../share/gantry beside this program when\n"
    "installed, else from ../win32 (the build tree's win32 build).\n"
    "Folder variables, resolved at install time: $PROGRAMFILES $LOCALAPPDATA $APPDATA $DESKTOP\n"
    "$STARTMENU $WINDIR $TEMP (and $DEST in --run-after).\n"
    "Numbers are decimal or 0x hex. The same inputs and options give the same bytes;\n"
    "with SOURCE_DATE_EPOCH set (seconds since 1970), file times later than it are\n"
    "recorded as it, so that two checkouts of one tree give the same setup.\n"
    "Every input and destination is checked before anything is compressed, and every\n"
    "problem found is reported. Identical files are stored once. Symbolic links to files\n"
    "and folders are followed (a link cycle is refused); FIFOs, sockets and devices are refused.\n"
    "exit status: 0 built and verified, 1 the built setup did not verify, 2 usage error,\n"
    "             3 an input cannot be read or is unsuitable, or an output cannot be written\n";

namespace {

// Goes through the table in order, so the order of the rows is the order of the help. Null help
// hides a row entirely, its section heading included; empty help only postpones it, and its name
// is printed together with the next row's.
std::string WriteBuildHelp() {
    std::string out = kBuildUsage;
    std::string name; // the name column so far: rows listed together share it
    for (const BuildOption &row : kBuildOptions) {
        if (row.help == nullptr) continue;
        if (row.section != nullptr) out += std::string(row.section) + "\n";
        // A name still held here belongs to a postponed row. The two ramp colours join to
        // "--ramp-from #rrggbb --ramp-to #rrggbb", 37 characters, which is past kHelpBesideMax and
        // so puts their help on the next line.
        if (!name.empty()) name += " ";
        if (row.shortName != nullptr) name += std::string(row.shortName) + ", ";
        name += row.name;
        if (row.valueForm != nullptr) name += std::string(" ") + row.valueForm;
        // Must come after the name was collected and before anything of the row is written. The
        // row that follows has to have help text, and the table cannot end with such a row, or the
        // collected name would never be printed.
        if (*row.help == '\0') continue; // listed with the next row
        out += std::string(kHelpIndent, ' ') + name;
        const std::string column(kHelpIndent + kHelpNameWidth, ' ');
        // "-o, --output SETUP" has 18 characters and gets 9 blanks. "--install-dir FOLDER[=DEST]"
        // has exactly 27 and gets one, and the 29 of --registry get two. The test also guards the
        // subtraction, which is unsigned and would wrap to a huge count for a longer name.
        if (name.size() < kHelpNameWidth)
            out += std::string(kHelpNameWidth - name.size(), ' ');
        else if (name.size() <= kHelpBesideMax)
            out += name.size() == kHelpNameWidth ? " " : "  ";
        else
            out += "\n" + column;
        // Writes the help line by line, with the column's blanks after each inner line break so
        // that the text stays aligned. The last piece gets its line break here, so a help string
        // should not end with one: that would add a line of blanks only.
        for (const char *line = row.help;;) {
            const char *end = std::strchr(line, '\n');
            if (end == nullptr) {
                out += std::string(line) + "\n";
                break;
            }
            out += std::string(line, end) + "\n" + column;
            line = end + 1;
        }
        // Starts the next row with an empty name column. Without this, each name would be appended
        // to the ones already printed.
        name.clear();
    }
    return out + kBuildNotes;
}

} // namespace

// The text is put together on the first call and kept, so later calls only return the reference,
// which stays valid until the program's static objects are destroyed. The language guarantees that
// this initialisation runs once even when threads call at the same time.
const std::string &BuildHelpText() {
    static const std::string text = WriteBuildHelp();
    return text;
}

} // namespace pack
