// build_options.cpp: parsing and checking the options of `gantry-pack build`.
#include "pack/cli/build_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "format/folder_variables.h"
#include "format/manifest.h"
#include "pack/build/volume_splitter.h"
#include "pack/cli/arg_reader.h"
#include "pack/cli/project_file.h"
#include "pack/cli/tool_paths.h"
#include "pack/common/payload_format.h"

namespace pack {

const char *const kBuildHelp =
    "usage: gantry-pack build [PROJECT.toml] [options]\n"
    "       gantry-pack build -o SETUP --stub STUB --first FILE\n"
    "                         (--library DLL | --installed-library PATH --library-size N)\n"
    "                         [--entry FILE]... [options]\n"
    "       gantry-pack build -o SETUP --stub STUB --library DLL\n"
    "                         (--install SOURCE[=DEST] | --install-dir FOLDER[=DEST])...\n"
    "                         [--exclude PATTERN]... [--root FOLDER] [--title T] [--destination D]\n"
    "                         [--run-after CMD [--run-after-silent]] [--license FILE]\n"
    "                         [--entry FILE]... [options]\n"
    "\n"
    "Copies the launcher stub to SETUP and appends the payload header and the\n"
    "entries: the first entry, the library entry (unless an installed library is\n"
    "named), then the --install files and the --entry files in option order.\n"
    "A PROJECT.toml holds the same settings (gantry-pack init writes an example);\n"
    "options given beside it replace its values and add to its files and folders.\n"
    "\n"
    "inputs:\n"
    "  -o, --output SETUP         the setup program to write (written beside it, then renamed);\n"
    "                             \"-\", a character device or a FIFO is written through once\n"
    "                             verified (one file: no --volume-size split), a symbolic link's\n"
    "                             file is replaced, anything else that is not a file is refused\n"
    "  --stub STUB                the launcher stub (default: gantry-stub.exe, below)\n"
    "  --first FILE               the first entry (plain mode)\n"
    "  --library DLL              the installer library, carried as the second entry\n"
    "                             (install mode's default: gantry-installer.dll, below)\n"
    "  --installed-library PATH   instead, an installed copy the launcher loads (at most 254 characters)\n"
    "  --library-size N           the size that installed copy must have\n"
    "  --entry FILE               a further entry (repeatable)\n"
    "install mode (the first entry is a generated install manifest):\n"
    "  --install SOURCE[=DEST]    a file to install at DEST, relative to the destination folder,\n"
    "                             \\ or / separators (default: SOURCE's path below the root, or\n"
    "                             its name when it lies outside the root) (repeatable)\n"
    "  --install PATTERN[=DEST]   the files a pattern matches: * and ? within a name, ** for any\n"
    "                             folders; each keeps its path below the root (or below the\n"
    "                             pattern's leading folders, under the folder DEST)\n"
    "  --install-dir FOLDER[=DEST] a folder and everything in it, empty folders included, under\n"
    "                             the folder DEST (default: FOLDER's path below the root;\n"
    "                             DEST empty or . for the destination folder itself)\n"
    "  --exclude PATTERN          leave out what matches, in every folder and pattern: a name\n"
    "                             (*.pdb, .git) anywhere, or a path with / from the folder walked\n"
    "  --root FOLDER              where relative sources are read from and what their default\n"
    "                             destinations are relative to (default: the current folder, or\n"
    "                             the project file's folder)\n"
    "  --title T                  product title (default: SETUP's name without extension)\n"
    "  --destination D            default destination folder (default: C:\\Program Files\\<title>)\n"
    "  --run-after CMD            command to run after an interactive install; $DEST stands for\n"
    "                             the destination, the other folder variables for their\n"
    "                             folders, and a word holding one is quoted for you\n"
    "  --run-after-silent         start the --run-after command after a silent (/S) install too\n"
    "pages (install mode):\n"
    "  --license FILE             show FILE (UTF-8 text, at most 61440 bytes) on a licence page\n"
    "                             before the destination; Next waits for \"I accept\" (a silent\n"
    "                             run takes the acceptance as given)\n"
    "  --run-label NAME           the finish page's \"Run NAME\" check box (needs --run-after;\n"
    "                             default: the command's program name without .exe)\n"
    "product (install mode; folder variables in --destination, see below):\n"
    "  --scope machine|user       install for all users (default: $PROGRAMFILES, HKLM) or for the\n"
    "                             user alone (default: $LOCALAPPDATA\\Programs, HKCU)\n"
    "  --id ID                    register the product under ID (Add/Remove Programs), write an\n"
    "                             uninstaller, and replace an earlier install of the same ID\n"
    "  --version V                the registered version (needs --id)\n"
    "  --publisher P              the registered publisher (needs --id)\n"
    "  --registry KEY|NAME|TYPE|DATA  a value to write below HKLM (HKCU with --scope user) and\n"
    "                             remove at uninstall; TYPE string, expand or dword; DATA takes\n"
    "                             the rest and may hold folder variables ($DEST); repeatable\n"
    "  --shortcut LINK|TARGET[|ARGS[|WORKING-FOLDER[|ICON[,INDEX][|DESCRIPTION]]]]\n"
    "                             a shortcut to create at install and remove at uninstall: LINK\n"
    "                             is $STARTMENU\\... or $DESKTOP\\... (the common folders, the\n"
    "                             user's with --scope user; .lnk is added when missing); TARGET,\n"
    "                             WORKING-FOLDER and ICON may hold folder variables ($DEST);\n"
    "                             empty fields are left out, ICON's ,INDEX is its icon number,\n"
    "                             DESCRIPTION takes the rest; repeatable\n"
    "payload header:\n"
    "  --layout raw|zip           entry layout (flags bit 8); default raw\n"
    "  --show 0..3                backdrop: 0 maximised (default), 1 banner, 2 hidden, 3 default (bits 0-1)\n"
    "  --caption                  captioned window instead of a pop-up (bit 3)\n"
    "  --palette                  make the ramp palette (bit 7)\n"
    "  --no-ramp                  do not paint the ramp (bit 12)\n"
    "  --count-writes             count written bytes in bytesWritten (bit 16)\n"
    "  --flags N                  further flag bits, OR-ed with the above (not bits 0-1 or 8)\n"
    "  --ramp-from #rrggbb --ramp-to #rrggbb\n"
    "                             the ramp's top and bottom colours (default #0000ff to #000000)\n"
    "  --ramp R,G,B,DR,DG,DB      the ramp's start and deltas as raw signed 16-bit values\n"
    "  --extra HEX16              the eight headerExtra bytes, 16 hex digits in byte order\n"
    "  --size-slot K=V            size slot K (3..12) for the installer library (repeatable)\n"
    "  --size-check on|off        slot 13 = the setup file's final length (default on)\n"
    "work:\n"
    "  --level 1..12              libdeflate compression level (default 12)\n"
    "  --volume-size N[k|M|G]     split into SETUP, <stem>.w02, <stem>.w03, ... (at most 99 volumes)\n"
    "  --jobs N                   compression threads (default: one per core)\n"
    "  --no-verify                skip decoding the result through the launcher's engine\n"
    "  --dry-run                  check every input and print the plan (files, sizes, destinations,\n"
    "                             volumes); write nothing\n"
    "  -q, --quiet                no progress and no summary\n"
    "  -h, --help                 this text\n"
    "\n"
    "Without --stub, gantry-stub.exe (and in install mode without a library,\n"
    "gantry-installer.dll) is taken from ../share/gantry beside this program when\n"
    "installed, else from ../win32 (the build tree's win32 build).\n"
    "Folder variables, resolved at install time: $PROGRAMFILES $LOCALAPPDATA $APPDATA $DESKTOP\n"
    "$STARTMENU $WINDIR $TEMP (and $DEST in --run-after).\n"
    "Numbers are decimal or 0x hex. The same inputs and options give the same bytes.\n"
    "Every input and destination is checked before anything is compressed, and every\n"
    "problem found is reported. Identical files are stored once. Symbolic links to files\n"
    "and folders are followed (a link cycle is refused); FIFOs, sockets and devices are refused.\n"
    "exit status: 0 built and verified, 1 the built setup did not verify, 2 usage error,\n"
    "             3 an input cannot be read or is unsuitable, or an output cannot be written\n";

namespace {

constexpr uint32_t kFirstLibrarySlot = 3; // sizeTable slots for the installer library
constexpr uint32_t kLastLibrarySlot = 12;
// Bits only the named options may set: the show mode and the layout.
constexpr uint32_t kReservedFlagBits = GANTRY_FLAG_SHOW_MASK | GANTRY_FLAG_ZIP;

Status ParseColour(const std::string &option, const std::string &text, int rgb[3]) {
    std::string digits = text;
    if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return Usage(option + ": \"" + text + "\" is not a colour #rrggbb");
    for (int k = 0; k < 3; ++k) rgb[k] = std::stoi(digits.substr(2 * k, 2), nullptr, 16);
    return Ok();
}

Status ParseRamp(const std::string &text, int16_t ramp[GANTRY_RAMP_VALUES]) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        size_t comma = text.find(',', begin);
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

Status ParseExtra(const std::string &text, uint8_t extra[GANTRY_HEADER_EXTRA]) {
    if (text.size() != 2 * GANTRY_HEADER_EXTRA || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return Usage("--extra: \"" + text + "\" is not 16 hex digits");
    for (int i = 0; i < GANTRY_HEADER_EXTRA; ++i)
        extra[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * static_cast<size_t>(i), 2), nullptr, 16));
    return Ok();
}

} // namespace

uint32_t HeaderFlagsOf(const BuildOptions &options) {
    uint32_t flags = options.moreFlags | (options.showMode & GANTRY_FLAG_SHOW_MASK);
    if (options.caption) flags |= GANTRY_FLAG_CAPTION;
    if (options.palette) flags |= GANTRY_FLAG_PALETTE;
    if (options.layout == Layout::kZip) flags |= GANTRY_FLAG_ZIP;
    if (options.noRamp) flags |= GANTRY_FLAG_NO_RAMP;
    if (options.countWrites) flags |= GANTRY_FLAG_COUNT_WRITES;
    return flags;
}

std::string EffectiveTitle(const BuildOptions &options) {
    if (options.hasTitle) return options.title;
    return std::filesystem::path(options.output).stem().string();
}

std::string EffectiveDestination(const BuildOptions &options) {
    if (options.hasDestination) return options.destination;
    return (options.perUser ? "$LOCALAPPDATA\\Programs\\" : "$PROGRAMFILES\\") + EffectiveTitle(options);
}

namespace {

// Where the flags the combinations need were set.
struct ParseState {
    bool rampFrom = false, rampTo = false, rampRaw = false;
    int from[3] = {}, to[3] = {};
    std::set<uint32_t> slotsSeen;
    std::string operand; // the project file, when one is named
};

Status ParseArguments(const std::vector<std::string> &args, const std::vector<std::string> *origins,
                      BuildOptions *options, ParseState *state);
Status CheckCombinations(BuildOptions *options, const ParseState &state);

} // namespace

Status ParseBuildOptions(const std::vector<std::string> &args, BuildOptions *options) {
    *options = BuildOptions();
    ParseState state;
    Status status = ParseArguments(args, nullptr, options, &state);
    if (!status.ok() || options->help) return status;
    if (!state.operand.empty()) {
        // The project's settings first, then the command line again on top.
        std::vector<std::string> projectArgs, origins;
        status = ReadProjectFile(state.operand, &projectArgs, &origins);
        if (!status.ok()) return status;
        *options = BuildOptions();
        state = ParseState();
        status = ParseArguments(projectArgs, &origins, options, &state);
        if (status.ok()) status = ParseArguments(args, nullptr, options, &state);
        if (!status.ok()) return status;
    }
    return CheckCombinations(options, state);
}

namespace {

Status ParseArguments(const std::vector<std::string> &args, const std::vector<std::string> *origins,
                      BuildOptions *options, ParseState *state) {
    ArgReader reader(args);
    bool &rampFrom = state->rampFrom, &rampTo = state->rampTo, &rampRaw = state->rampRaw;
    int *from = state->from, *to = state->to;
    std::set<uint32_t> &slotsSeen = state->slotsSeen;
    Status status;
    std::string value;
    auto need = [&](std::string *into) {
        status = reader.Value(&value);
        if (status.ok()) *into = value;
        return status.ok();
    };
    // A fault in an argument from the project file names the file, its line and key.
    auto placed = [&](Status fault) {
        if (!fault.ok() && origins != nullptr && reader.index() < origins->size() &&
            !(*origins)[reader.index()].empty())
            fault.message = (*origins)[reader.index()] + ": " + fault.message;
        return fault;
    };
    while (reader.Next()) {
        const std::string &o = reader.option();
        if (o.empty()) {
            if (origins == nullptr && !options->project.empty() && reader.operand() == options->project)
                continue;
            if (!state->operand.empty() || origins != nullptr)
                return placed(Usage("build takes one project file, not also \"" + reader.operand() +
                                    "\" (see gantry-pack build --help)"));
            state->operand = reader.operand();
            options->project = state->operand;
            continue;
        }
        if (o == "-h" || o == "--help") {
            options->help = true;
            return Ok();
        }
        uint64_t number = 0;
        bool product = false;
        status = ParseProductOption(o, &reader, options, &product);
        if (!status.ok()) return placed(status);
        if (product) continue;
        status = ParsePageOption(o, &reader, options, &product);
        if (!status.ok()) return placed(status);
        if (product) continue;
        if (o == "-o" || o == "--output") {
            if (!need(&options->output)) return placed(status);
        } else if (o == "--stub") {
            if (!need(&options->stub)) return placed(status);
        } else if (o == "--first") {
            if (!need(&options->first)) return placed(status);
        } else if (o == "--library") {
            if (!need(&options->library)) return placed(status);
        } else if (o == "--installed-library") {
            if (!need(&options->installedLibrary)) return placed(status);
        } else if (o == "--library-size") {
            if (!need(&value)) return placed(status);
            status = ParseUnsigned(o, value, UINT32_MAX, false, &number);
            if (!status.ok()) return placed(status);
            options->hasLibrarySize = true;
            options->librarySize = static_cast<uint32_t>(number);
        } else if (o == "--entry") {
            if (!need(&value)) return placed(status);
            options->entries.push_back(value);
        } else if (o == "--install" || o == "--install-dir") {
            if (!need(&value)) return placed(status);
            InstallRequest request;
            request.kind = o == "--install" ? InstallKind::kFile : InstallKind::kFolder;
            size_t equals = value.find('=');
            request.source = value.substr(0, equals);
            request.hasDestination = equals != std::string::npos;
            if (request.hasDestination) request.destination = value.substr(equals + 1);
            bool fromProject =
                origins != nullptr && reader.index() < origins->size() && !(*origins)[reader.index()].empty();
            request.origin = fromProject ? (*origins)[reader.index()] : o + " " + value;
            if (request.source.empty())
                return placed(
                    Usage(o + " " + value +
                          (request.kind == InstallKind::kFile ? ": no source file" : ": no source folder")));
            // A project file's own exclusions for this folder follow it as --exclude-here.
            options->installs.push_back(request);
        } else if (o == "--exclude-here") {
            // Only a project file writes it: the exclusions of the folder just before.
            if (origins == nullptr || options->installs.empty())
                return placed(Usage("build: unknown option " + o));
            if (!need(&value)) return placed(status);
            options->installs.back().excludes.push_back(value);
        } else if (o == "--exclude") {
            if (!need(&value)) return placed(status);
            if (value.empty()) return placed(Usage("--exclude: empty pattern"));
            options->excludes.push_back(value);
        } else if (o == "--root") {
            if (!need(&options->root)) return placed(status);
            if (options->root.empty()) return placed(Usage("--root: empty"));
            options->hasRoot = true;
        } else if (o == "--dry-run") {
            status = reader.NoValue();
            if (!status.ok()) return placed(status);
            options->dryRun = true;
        } else if (o == "--title") {
            if (!need(&options->title)) return placed(status);
            options->hasTitle = true;
        } else if (o == "--destination") {
            if (!need(&options->destination)) return placed(status);
            options->hasDestination = true;
        } else if (o == "--run-after") {
            if (!need(&options->runAfter)) return placed(status);
            options->hasRunAfter = true;
        } else if (o == "--run-after-silent") {
            options->runAfterSilent = true;
        } else if (o == "--layout") {
            if (!need(&value)) return placed(status);
            if (value == "raw")
                options->layout = Layout::kRaw;
            else if (value == "zip")
                options->layout = Layout::kZip;
            else
                return placed(Usage("--layout: \"" + value + "\" is neither raw nor zip"));
        } else if (o == "--show") {
            if (!need(&value)) return placed(status);
            status = ParseUnsigned(o, value, 3, false, &number);
            if (!status.ok()) return placed(status);
            options->showMode = static_cast<uint32_t>(number);
        } else if (o == "--caption" || o == "--palette" || o == "--no-ramp" || o == "--count-writes" ||
                   o == "--no-verify" || o == "-q" || o == "--quiet") {
            status = reader.NoValue();
            if (!status.ok()) return placed(status);
            if (o == "--caption")
                options->caption = true;
            else if (o == "--palette")
                options->palette = true;
            else if (o == "--no-ramp")
                options->noRamp = true;
            else if (o == "--count-writes")
                options->countWrites = true;
            else if (o == "--no-verify")
                options->verify = false;
            else
                options->quiet = true;
        } else if (o == "--flags") {
            if (!need(&value)) return placed(status);
            status = ParseUnsigned(o, value, UINT32_MAX, false, &number);
            if (!status.ok()) return placed(status);
            if (number & kReservedFlagBits)
                return placed(Usage("--flags: bits 0-1 and 8 are set with --show and --layout"));
            options->moreFlags |= static_cast<uint32_t>(number);
        } else if (o == "--ramp-from" || o == "--ramp-to") {
            if (!need(&value)) return placed(status);
            status = ParseColour(o, value, o == "--ramp-from" ? from : to);
            if (!status.ok()) return placed(status);
            (o == "--ramp-from" ? rampFrom : rampTo) = true;
        } else if (o == "--ramp") {
            if (!need(&value)) return placed(status);
            status = ParseRamp(value, options->ramp);
            if (!status.ok()) return placed(status);
            rampRaw = true;
        } else if (o == "--extra") {
            if (!need(&value)) return placed(status);
            status = ParseExtra(value, options->extra);
            if (!status.ok()) return placed(status);
        } else if (o == "--size-slot") {
            if (!need(&value)) return placed(status);
            size_t equals = value.find('=');
            if (equals == std::string::npos)
                return placed(Usage("--size-slot: \"" + value + "\" is not K=V"));
            uint64_t slot;
            status = ParseUnsigned(o, value.substr(0, equals), kLastLibrarySlot, false, &slot);
            if (!status.ok() || slot < kFirstLibrarySlot)
                return placed(Usage("--size-slot: slot \"" + value.substr(0, equals) +
                                    "\" is not 3..12 (0-2 and 13 are set by the tool)"));
            status = ParseUnsigned(o, value.substr(equals + 1), UINT32_MAX, false, &number);
            if (!status.ok()) return placed(status);
            if (!slotsSeen.insert(static_cast<uint32_t>(slot)).second)
                return placed(Usage("--size-slot: slot " + std::to_string(slot) + " given twice"));
            options->slots[slot] = static_cast<uint32_t>(number);
        } else if (o == "--size-check") {
            if (!need(&value)) return placed(status);
            if (value == "on")
                options->sizeCheck = true;
            else if (value == "off")
                options->sizeCheck = false;
            else
                return placed(Usage("--size-check: \"" + value + "\" is neither on nor off"));
        } else if (o == "--level") {
            if (!need(&value)) return placed(status);
            status = ParseUnsigned(o, value, kMaxLevel, false, &number);
            if (!status.ok() || number < kMinLevel)
                return placed(Usage("--level: \"" + value + "\" is not 1..12"));
            options->level = static_cast<int>(number);
        } else if (o == "--volume-size") {
            if (!need(&value)) return placed(status);
            status = ParseUnsigned(o, value, kMaxArchiveLength, true, &number);
            if (!status.ok() || number == 0)
                return placed(
                    Usage("--volume-size: \"" + value + "\" is not a size from 1 byte to 2 GB - 1"));
            options->volumeSize = number;
        } else if (o == "--jobs") {
            if (!need(&value)) return placed(status);
            status = ParseUnsigned(o, value, 1024, false, &number);
            if (!status.ok() || number == 0) return placed(Usage("--jobs: \"" + value + "\" is not 1..1024"));
            options->jobs = static_cast<unsigned>(number);
        } else {
            return placed(Usage("build: unknown option " + o + " (see gantry-pack build --help)"));
        }
    }

    return Ok();
}

Status CheckCombinations(BuildOptions *options, const ParseState &state) {
    const bool rampFrom = state.rampFrom, rampTo = state.rampTo, rampRaw = state.rampRaw;
    const int *from = state.from, *to = state.to;
    // The combinations.
    if (options->output.empty()) return Usage("build: -o SETUP is required");
    if (options->stub.empty()) options->stub = FindDefaultToolFile(kStubFileName);
    if (options->stub.empty())
        return Usage("build: --stub STUB is required (no " + std::string(kStubFileName) + " in " +
                     DefaultToolFoldersText() + ")");
    if (options->installMode()) {
        if (!options->first.empty())
            return Usage(
                "build: --first cannot be used with --install (the install manifest is the first entry)");
    } else {
        if (options->first.empty())
            return Usage("build: --first FILE is required (or --install for install mode)");
        if (options->hasTitle || options->hasDestination || options->hasRunAfter)
            return Usage("build: --title, --destination and --run-after need --install");
        if (options->perUser || !options->id.empty() || !options->version.empty() ||
            !options->publisher.empty())
            return Usage("build: --scope, --id, --version and --publisher need --install");
        if (!options->registry.empty() || !options->shortcuts.empty())
            return Usage("build: --registry and --shortcut need --install");
    }
    bool installed = !options->installedLibrary.empty();
    // The standard installer reads the install manifest: the default in install
    // mode only, where that manifest is the first entry.
    if (options->installMode() && options->library.empty() && !installed)
        options->library = FindDefaultToolFile(kInstallerLibraryFileName);
    if (!options->library.empty() && installed)
        return Usage("build: --library and --installed-library exclude each other");
    if (options->library.empty() && !installed)
        return Usage("build: --library DLL (or --installed-library PATH --library-size N) is required" +
                     (options->installMode() ? " (no " + std::string(kInstallerLibraryFileName) + " in " +
                                                   DefaultToolFoldersText() + ")"
                                             : std::string()));
    if (installed && !options->hasLibrarySize)
        return Usage("build: --installed-library needs --library-size N");
    if (!installed && options->hasLibrarySize)
        return Usage("build: --library-size needs --installed-library");
    if (installed) {
        if (options->installedLibrary.size() > kMaxLibraryPathChars)
            return Usage(
                "--installed-library: the path has " + std::to_string(options->installedLibrary.size()) +
                " characters; the payload header holds at most " + std::to_string(kMaxLibraryPathChars));
        if (options->installedLibrary.find('\0') != std::string::npos)
            return Usage("--installed-library: the path holds a zero byte");
    }
    if (options->runAfterSilent && !options->hasRunAfter)
        return Usage("build: --run-after-silent needs --run-after");
    if (rampRaw && (rampFrom || rampTo)) return Usage("build: --ramp excludes --ramp-from and --ramp-to");
    if (rampFrom != rampTo) return Usage("build: --ramp-from and --ramp-to go together");
    if (rampFrom) {
        for (int k = 0; k < 3; ++k) {
            options->ramp[k] = static_cast<int16_t>(from[k]);
            options->ramp[k + 3] = static_cast<int16_t>(to[k] - from[k]);
        }
    }
    if (options->installMode()) {
        std::string title = EffectiveTitle(*options), destination = EffectiveDestination(*options);
        if (!IsSingleLine(title) || !IsSingleLine(destination) ||
            (options->hasRunAfter && !IsSingleLine(options->runAfter)))
            return Usage(
                "build: --title, --destination and --run-after must not hold line breaks or zero bytes");
        if (!IsUtf8(title) || !IsUtf8(destination) || (options->hasRunAfter && !IsUtf8(options->runAfter)))
            return Usage("build: --title, --destination and --run-after must be valid UTF-8");
        if (destination.empty()) return Usage("--destination: empty");
        if (title.empty()) return Usage("--title: empty");
        if (options->hasRunAfter && options->runAfter.empty()) return Usage("--run-after: empty");
        // The installer leaves a name it does not know as it is, so a typo
        // would only show when the command fails on the user's machine.
        std::string unknown;
        if (options->hasRunAfter && FindUnknownVariable(options->runAfter, &unknown))
            return Usage("--run-after: \"" + options->runAfter + "\": " + unknown +
                         " is not a folder variable");
        // The bounds the manifest is read with.
        if (title.size() > kManifestTitleMax)
            return Usage("--title: longer than " + std::to_string(kManifestTitleMax) + " bytes");
        if (destination.size() > kManifestDestinationMax)
            return Usage("--destination: longer than " + std::to_string(kManifestDestinationMax) + " bytes");
        Status status = CheckProductOptions(*options);
        if (!status.ok()) return status;
    }
    Status pages = CheckPageOptions(*options);
    if (!pages.ok()) return pages;
    if (!options->installMode() && !options->excludes.empty())
        return Usage("build: --exclude needs --install or --install-dir");
    return Ok();
}

} // namespace

} // namespace pack
