// build_options.cpp: parsing and checking the options of `gantry-pack build`:
// the walk over the project file's arguments and the command line, each
// option through its row of build_option_table.h, then the checks of the
// options together.
#include "pack/cli/build_options.h"

#include <algorithm>
#include <filesystem>

#include "format/folder_variables.h"
#include "format/manifest.h"
#include "pack/cli/build_option_table.h"
#include "pack/cli/project_file.h"
#include "pack/cli/tool_paths.h"
#include "pack/common/arg_reader.h"
#include "pack/common/payload_format.h"

namespace pack {

namespace {

constexpr uint64_t kFileTimeTicksPerSecond = 10000000; // a FILETIME counts 100 ns

} // namespace

Status ParseSourceDateEpoch(const char *text, BuildOptions *options) {
    if (text == nullptr || *text == '\0') return Ok();
    // The latest second a FILETIME holds, counted from 1970.
    constexpr uint64_t kMaxEpochSeconds = (UINT64_MAX - kUnixEpochTicks) / kFileTimeTicksPerSecond;
    const std::string value = text;
    uint64_t seconds = 0;
    bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (size_t k = 0; digits && k < value.size(); ++k) {
        const uint64_t digit = static_cast<uint64_t>(value[k] - '0');
        if (seconds > (kMaxEpochSeconds - digit) / 10) digits = false;
        seconds = seconds * 10 + digit;
    }
    if (!digits)
        return Usage("SOURCE_DATE_EPOCH: \"" + value +
                     "\" is not a count of seconds since 1970-01-01 UTC (decimal digits, within a FILETIME)");
    options->hasSourceDateEpoch = true;
    options->sourceDateEpoch = seconds;
    return Ok();
}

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

// Walks the arguments, each option through its row of the option table.
// With origins (the project file's arguments), origins[i] names the file's
// line and key that argument i came from, and a fault there names it.
Status ParseArguments(const std::vector<std::string> &args, const std::vector<std::string> *origins,
                      BuildOptions *options, ParseState *state) {
    ArgReader reader(args);
    auto origin = [&]() -> std::string {
        if (origins == nullptr || reader.index() >= origins->size()) return std::string();
        return (*origins)[reader.index()];
    };
    auto placed = [&](Status fault) {
        const std::string where = origin();
        if (!fault.ok() && !where.empty()) fault.message = where + ": " + fault.message;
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
        const BuildOption *row = FindBuildOption(o);
        if (row == nullptr)
            return placed(Usage("build: unknown option " + o + " (see gantry-pack build --help)"));
        // A row the help does not list is one only the project file writes.
        if (row->help == nullptr && origins == nullptr) return placed(Usage("build: unknown option " + o));
        std::string value;
        Status status = row->valueForm != nullptr ? reader.Value(&value) : reader.NoValue();
        if (!status.ok()) return placed(status);
        const std::string where = origin();
        status = row->handler(OptionCall{o, value, origins != nullptr, where, options, state});
        if (!status.ok()) return placed(status);
        if (options->help) return Ok();
    }
    return Ok();
}

// No two --entry entries share a name: a library finds the entries after its
// own by name (their ZIP headers), and of two would find only one. The first
// entry and the library are found by position, and installed files through
// the manifest by their destinations, so those may share a file's name.
Status CheckEntryNames(const BuildOptions &options) {
    const std::vector<ExtraEntry> &entries = options.entries;
    for (size_t k = 1; k < entries.size(); ++k) {
        for (size_t j = 0; j < k; ++j) {
            if (entries[j].name == entries[k].name)
                return Usage("build: " + entries[k].origin + " and " + entries[j].origin +
                             " are both stored as \"" + entries[k].name +
                             "\"; choose a name with --entry FILE=NAME");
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
    return CheckEntryNames(*options);
}

} // namespace

} // namespace pack
