// build_options.cpp: parsing and checking the options of `gantry-pack build`.
#include "pack/build_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "format/manifest.h"
#include "pack/arg_reader.h"
#include "pack/payload_format.h"
#include "pack/volume_splitter.h"

namespace pack {

const char *const kBuildHelp =
    "usage: gantry-pack build -o SETUP --stub STUB --first FILE\n"
    "                         (--library DLL | --installed-library PATH --library-size N)\n"
    "                         [--entry FILE]... [options]\n"
    "       gantry-pack build -o SETUP --stub STUB --library DLL\n"
    "                         --install SOURCE[=DEST]... [--title T] [--destination D]\n"
    "                         [--run-after CMD [--run-after-silent]] [--entry FILE]... [options]\n"
    "\n"
    "Copies the launcher stub to SETUP and appends the payload header and the\n"
    "entries: the first entry, the library entry (unless an installed library is\n"
    "named), then the --install files and the --entry files in option order.\n"
    "\n"
    "inputs:\n"
    "  -o, --output SETUP         the setup program to write (written beside it, then renamed)\n"
    "  --stub STUB                the launcher stub (gantry-stub.exe)\n"
    "  --first FILE               the first entry (plain mode)\n"
    "  --library DLL              the installer library, carried as the second entry\n"
    "  --installed-library PATH   instead, an installed copy the launcher loads (at most 254 characters)\n"
    "  --library-size N           the size that installed copy must have\n"
    "  --entry FILE               a further entry (repeatable)\n"
    "install mode (the first entry is a generated install manifest):\n"
    "  --install SOURCE[=DEST]    a file to install at DEST (default: its name), relative to the\n"
    "                             destination folder, \\ or / separators (repeatable)\n"
    "  --title T                  product title (default: SETUP's name without extension)\n"
    "  --destination D            default destination folder (default: C:\\Program Files\\<title>)\n"
    "  --run-after CMD            command to run after an interactive install; $DEST stands for\n"
    "                             the destination, and a word holding it is quoted for you\n"
    "  --run-after-silent         start the --run-after command after a silent (/S) install too\n"
    "product (install mode; folder variables in --destination, see below):\n"
    "  --scope machine|user       install for all users (default: $PROGRAMFILES, HKLM) or for the\n"
    "                             user alone (default: $LOCALAPPDATA\\Programs, HKCU)\n"
    "  --id ID                    register the product under ID (Add/Remove Programs), write an\n"
    "                             uninstaller, and replace an earlier install of the same ID\n"
    "  --version V                the registered version (needs --id)\n"
    "  --publisher P              the registered publisher (needs --id)\n"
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
    "  -q, --quiet                no progress and no summary\n"
    "  -h, --help                 this text\n"
    "\n"
    "Folder variables, resolved at install time: $PROGRAMFILES $LOCALAPPDATA $APPDATA $DESKTOP\n"
    "$STARTMENU $WINDIR $TEMP (and $DEST in --run-after).\n"
    "Numbers are decimal or 0x hex. The same inputs and options give the same bytes.\n"
    "exit status: 0 built and verified, 1 the built setup did not verify, 2 usage error,\n"
    "             3 an input cannot be read or is unsuitable, or an output cannot be written\n";

namespace {

constexpr uint32_t kFirstLibrarySlot = 3;  // sizeTable slots for the installer library
constexpr uint32_t kLastLibrarySlot = 12;
// Bits only the named options may set: the show mode and the layout.
constexpr uint32_t kReservedFlagBits = GANTRY_FLAG_SHOW_MASK | GANTRY_FLAG_ZIP;

Status ParseColour(const std::string &option, const std::string &text, int rgb[3]) {
    std::string digits = text;
    if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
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
        return Usage("--ramp: \"" + text + "\" is not six values START_R,START_G,START_B,DELTA_R,DELTA_G,DELTA_B");
    for (size_t i = 0; i < parts.size(); ++i) {
        Status status = ParseSigned16("--ramp", parts[i], &ramp[i]);
        if (!status.ok()) return status;
    }
    return Ok();
}

Status ParseExtra(const std::string &text, uint8_t extra[GANTRY_HEADER_EXTRA]) {
    if (text.size() != 2 * GANTRY_HEADER_EXTRA ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return Usage("--extra: \"" + text + "\" is not 16 hex digits");
    for (int i = 0; i < GANTRY_HEADER_EXTRA; ++i)
        extra[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * static_cast<size_t>(i), 2), nullptr, 16));
    return Ok();
}

// A file's destination path, by the rule the installer library reads the
// manifest with (format/install_path.h): what is refused here would be
// refused at install time.
Status CheckDestination(const std::string &destination, const std::string &item) {
    PathFault fault = CheckInstallPath(destination);
    if (fault != kPathOk)
        return Usage("--install " + item + ": destination \"" + destination + "\": " + PathFaultText(fault));
    return Ok();
}

} // namespace

// Builds the flags word by OR-ing the named options onto the bits from --flags. With --show 2,
// --caption (bit 3) and --layout zip (bit 8) the result is 2 + 8 + 256 = 0x10a. Since bits are
// only ever added, a bit given through --flags stays set even when its named option is absent.
uint32_t HeaderFlagsOf(const BuildOptions &options) {
    // The mask keeps an out-of-range show mode from spilling into neighbouring flags. moreFlags
    // holds no show or layout bits when it comes from the parser, which refuses them, so the two
    // halves do not mix.
    uint32_t flags = options.moreFlags | (options.showMode & GANTRY_FLAG_SHOW_MASK);
    if (options.caption) flags |= GANTRY_FLAG_CAPTION;
    if (options.palette) flags |= GANTRY_FLAG_PALETTE;
    if (options.layout == Layout::kZip) flags |= GANTRY_FLAG_ZIP;
    if (options.noRamp) flags |= GANTRY_FLAG_NO_RAMP;
    if (options.countWrites) flags |= GANTRY_FLAG_COUNT_WRITES;
    return flags;
}

// Tests hasTitle and not whether the title is empty, so an explicit empty --title is returned as
// it is and refused later, not replaced by the default.
std::string EffectiveTitle(const BuildOptions &options) {
    if (options.hasTitle) return options.title;
    // stem() drops the folders and the last extension only: "out/tool.v2.exe" gives "tool.v2".
    return std::filesystem::path(options.output).stem().string();
}

// The default embeds the title, so it follows --title, or the output name when there is none: for
// "setup.exe" it is $PROGRAMFILES\setup, or $LOCALAPPDATA\Programs\setup for a per-user install.
// The variable is left unexpanded here.
std::string EffectiveDestination(const BuildOptions &options) {
    if (options.hasDestination) return options.destination;
    return (options.perUser ? "$LOCALAPPDATA\\Programs\\" : "$PROGRAMFILES\\") + EffectiveTitle(options);
}

Status ParseBuildOptions(const std::vector<std::string> &args, BuildOptions *options) {
    *options = BuildOptions();
    ArgReader reader(args);
    bool rampFrom = false, rampTo = false, rampRaw = false;
    int from[3] = {}, to[3] = {};
    std::set<uint32_t> slotsSeen;
    Status status;
    std::string value;
    auto need = [&](std::string *into) {
        status = reader.Value(&value);
        if (status.ok()) *into = value;
        return status.ok();
    };
    while (reader.Next()) {
        const std::string &o = reader.option();
        if (o.empty()) return Usage("build takes no operand \"" + reader.operand() + "\" (see gantry-pack build --help)");
        if (o == "-h" || o == "--help") {
            options->help = true;
            return Ok();
        }
        uint64_t number = 0;
        bool product = false;
        status = ParseProductOption(o, &reader, options, &product);
        if (!status.ok()) return status;
        if (product) continue;
        if (o == "-o" || o == "--output") {
            if (!need(&options->output)) return status;
        } else if (o == "--stub") {
            if (!need(&options->stub)) return status;
        } else if (o == "--first") {
            if (!need(&options->first)) return status;
        } else if (o == "--library") {
            if (!need(&options->library)) return status;
        } else if (o == "--installed-library") {
            if (!need(&options->installedLibrary)) return status;
        } else if (o == "--library-size") {
            if (!need(&value)) return status;
            status = ParseUnsigned(o, value, UINT32_MAX, false, &number);
            if (!status.ok()) return status;
            options->hasLibrarySize = true;
            options->librarySize = static_cast<uint32_t>(number);
        } else if (o == "--entry") {
            if (!need(&value)) return status;
            options->entries.push_back(value);
        } else if (o == "--install") {
            if (!need(&value)) return status;
            InstallItem item;
            size_t equals = value.find('=');
            item.source = value.substr(0, equals);
            item.destination = equals == std::string::npos
                                   ? std::filesystem::path(item.source).filename().string()
                                   : value.substr(equals + 1);
            if (item.source.empty()) return Usage("--install " + value + ": no source file");
            status = CheckDestination(item.destination, value);
            if (!status.ok()) return status;
            options->installs.push_back(item);
        } else if (o == "--title") {
            if (!need(&options->title)) return status;
            options->hasTitle = true;
        } else if (o == "--destination") {
            if (!need(&options->destination)) return status;
            options->hasDestination = true;
        } else if (o == "--run-after") {
            if (!need(&options->runAfter)) return status;
            options->hasRunAfter = true;
        } else if (o == "--run-after-silent") {
            options->runAfterSilent = true;
        } else if (o == "--layout") {
            if (!need(&value)) return status;
            if (value == "raw") options->layout = Layout::kRaw;
            else if (value == "zip") options->layout = Layout::kZip;
            else return Usage("--layout: \"" + value + "\" is neither raw nor zip");
        } else if (o == "--show") {
            if (!need(&value)) return status;
            status = ParseUnsigned(o, value, 3, false, &number);
            if (!status.ok()) return status;
            options->showMode = static_cast<uint32_t>(number);
        } else if (o == "--caption" || o == "--palette" || o == "--no-ramp" || o == "--count-writes" ||
                   o == "--no-verify" || o == "-q" || o == "--quiet") {
            status = reader.NoValue();
            if (!status.ok()) return status;
            if (o == "--caption") options->caption = true;
            else if (o == "--palette") options->palette = true;
            else if (o == "--no-ramp") options->noRamp = true;
            else if (o == "--count-writes") options->countWrites = true;
            else if (o == "--no-verify") options->verify = false;
            else options->quiet = true;
        } else if (o == "--flags") {
            if (!need(&value)) return status;
            status = ParseUnsigned(o, value, UINT32_MAX, false, &number);
            if (!status.ok()) return status;
            if (number & kReservedFlagBits)
                return Usage("--flags: bits 0-1 and 8 are set with --show and --layout");
            options->moreFlags |= static_cast<uint32_t>(number);
        } else if (o == "--ramp-from" || o == "--ramp-to") {
            if (!need(&value)) return status;
            status = ParseColour(o, value, o == "--ramp-from" ? from : to);
            if (!status.ok()) return status;
            (o == "--ramp-from" ? rampFrom : rampTo) = true;
        } else if (o == "--ramp") {
            if (!need(&value)) return status;
            status = ParseRamp(value, options->ramp);
            if (!status.ok()) return status;
            rampRaw = true;
        } else if (o == "--extra") {
            if (!need(&value)) return status;
            status = ParseExtra(value, options->extra);
            if (!status.ok()) return status;
        } else if (o == "--size-slot") {
            if (!need(&value)) return status;
            size_t equals = value.find('=');
            if (equals == std::string::npos) return Usage("--size-slot: \"" + value + "\" is not K=V");
            uint64_t slot;
            status = ParseUnsigned(o, value.substr(0, equals), kLastLibrarySlot, false, &slot);
            if (!status.ok() || slot < kFirstLibrarySlot)
                return Usage("--size-slot: slot \"" + value.substr(0, equals) +
                             "\" is not 3..12 (0-2 and 13 are set by the tool)");
            status = ParseUnsigned(o, value.substr(equals + 1), UINT32_MAX, false, &number);
            if (!status.ok()) return status;
            if (!slotsSeen.insert(static_cast<uint32_t>(slot)).second)
                return Usage("--size-slot: slot " + std::to_string(slot) + " given twice");
            options->slots[slot] = static_cast<uint32_t>(number);
        } else if (o == "--size-check") {
            if (!need(&value)) return status;
            if (value == "on") options->sizeCheck = true;
            else if (value == "off") options->sizeCheck = false;
            else return Usage("--size-check: \"" + value + "\" is neither on nor off");
        } else if (o == "--level") {
            if (!need(&value)) return status;
            status = ParseUnsigned(o, value, kMaxLevel, false, &number);
            if (!status.ok() || number < kMinLevel) return Usage("--level: \"" + value + "\" is not 1..12");
            options->level = static_cast<int>(number);
        } else if (o == "--volume-size") {
            if (!need(&value)) return status;
            status = ParseUnsigned(o, value, kMaxArchiveLength, true, &number);
            if (!status.ok() || number == 0)
                return Usage("--volume-size: \"" + value + "\" is not a size from 1 byte to 2 GB - 1");
            options->volumeSize = number;
        } else if (o == "--jobs") {
            if (!need(&value)) return status;
            status = ParseUnsigned(o, value, 1024, false, &number);
            if (!status.ok() || number == 0) return Usage("--jobs: \"" + value + "\" is not 1..1024");
            options->jobs = static_cast<unsigned>(number);
        } else {
            return Usage("build: unknown option " + o + " (see gantry-pack build --help)");
        }
    }

    // The combinations.
    if (options->output.empty()) return Usage("build: -o SETUP is required");
    if (options->stub.empty()) return Usage("build: --stub STUB is required");
    if (options->installMode()) {
        if (!options->first.empty())
            return Usage("build: --first cannot be used with --install (the install manifest is the first entry)");
    } else {
        if (options->first.empty()) return Usage("build: --first FILE is required (or --install for install mode)");
        if (options->hasTitle || options->hasDestination || options->hasRunAfter)
            return Usage("build: --title, --destination and --run-after need --install");
        if (options->perUser || !options->id.empty() || !options->version.empty() || !options->publisher.empty())
            return Usage("build: --scope, --id, --version and --publisher need --install");
    }
    bool installed = !options->installedLibrary.empty();
    if (!options->library.empty() && installed)
        return Usage("build: --library and --installed-library exclude each other");
    if (options->library.empty() && !installed)
        return Usage("build: --library DLL (or --installed-library PATH --library-size N) is required");
    if (installed && !options->hasLibrarySize)
        return Usage("build: --installed-library needs --library-size N");
    if (!installed && options->hasLibrarySize) return Usage("build: --library-size needs --installed-library");
    if (installed) {
        if (options->installedLibrary.size() > kMaxLibraryPathChars)
            return Usage("--installed-library: the path has " + std::to_string(options->installedLibrary.size()) +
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
        InstallPathSet paths;
        std::string other;
        for (const InstallItem &item : options->installs) {
            PathFault fault = paths.Add(item.destination, &other);
            if (fault != kPathOk)
                return Usage("--install: destination \"" + item.destination + "\" beside \"" + other + "\": " +
                             PathFaultText(fault));
        }
        std::string title = EffectiveTitle(*options), destination = EffectiveDestination(*options);
        if (!IsSingleLine(title) || !IsSingleLine(destination) ||
            (options->hasRunAfter && !IsSingleLine(options->runAfter)))
            return Usage("build: --title, --destination and --run-after must not hold line breaks or zero bytes");
        if (destination.empty()) return Usage("--destination: empty");
        if (title.empty()) return Usage("--title: empty");
        if (options->hasRunAfter && options->runAfter.empty()) return Usage("--run-after: empty");
        // The bounds the manifest is read with.
        if (title.size() > kManifestTitleMax)
            return Usage("--title: longer than " + std::to_string(kManifestTitleMax) + " bytes");
        if (destination.size() > kManifestDestinationMax)
            return Usage("--destination: longer than " + std::to_string(kManifestDestinationMax) + " bytes");
        status = CheckProductOptions(*options);
        if (!status.ok()) return status;
        // The default folder must hold every file; a longer folder chosen at
        // install time (or a folder variable longer there than its typical
        // value) is refused there before anything is written.
        destination = TypicalDestination(destination);
        for (const InstallItem &item : options->installs)
            if (!FitsUnderDestination(destination, item.destination))
                return Usage("--install: \"" + destination + "\\" + item.destination + "\" is longer than " +
                             std::to_string(kWindowsPathMax) + " bytes (or its folder longer than " +
                             std::to_string(kWindowsFolderMax) + "), the Windows limit; shorten the path or "
                             "--destination");
    }
    return Ok();
}

} // namespace pack
