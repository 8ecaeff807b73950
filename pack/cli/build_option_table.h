// build_option_table.h: every option of `gantry-pack build` in one table:
// its names, the form of its value, its help text and the handler that
// stores it in BuildOptions. The parser (build_options.cpp) looks each
// argument up here and `build --help` is printed from the same rows, so an
// option cannot be parsed without being listed, nor listed without being
// parsed. The project file (project_file.h) is turned into the same options
// and so goes through the same handlers.
#ifndef GANTRY_PACK_CLI_BUILD_OPTION_TABLE_H
#define GANTRY_PACK_CLI_BUILD_OPTION_TABLE_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "pack/cli/build_options.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

// What the checks of the combinations, after the whole parse, need to know
// beyond BuildOptions: which ramp options were given, and their colours.
struct ParseState {
    bool rampFrom = false, rampTo = false, rampRaw = false;
    int from[3] = {}, to[3] = {};
    std::set<uint32_t> slotsSeen;
    std::string operand; // the project file, when one is named
};

// One option as its handler is given it.
struct OptionCall {
    const std::string &option; // as written: "-o" or "--output"
    const std::string &value;  // empty for a flag
    bool projectArgs;          // the arguments parsed are the project file's
    const std::string &origin; // the project file's "FILE line N (key)", or empty
    BuildOptions *options;
    ParseState *state;
};

// How the project file gives a row's value, under the row's name without
// "--" (output = "...", level = 12, caption = true). The keys that are lists
// or tables, or whose value reads otherwise (root, verify, size-check,
// exclude, entries, size-slots, files, folders, registry, shortcut), are the
// project file's own (project_file.cpp).
enum class ProjectKey {
    kNone,    // not a key of the project file
    kPath,    // a string, a path relative to the project file's folder
    kText,    // a string, passed as it is
    kInteger, // an integer
    kSize,    // an integer, or a size text such as "1440k"
    kFlag,    // true or false; true gives the option
};

// Stores the option in call.options (and call.state); fails with kExitUsage
// and a message naming the option when the value is not one it takes.
using OptionHandler = Status (*)(const OptionCall &call);

struct BuildOption {
    const char *section;   // the help heading this row opens, or nullptr
    const char *shortName; // "-o", or nullptr
    const char *name;      // "--output"
    const char *valueForm; // the value as the help shows it ("SETUP"); nullptr for a flag
    // The help column. Each "\n" begins a further line under it. Empty: the
    // row is listed on one line with the next, whose help serves both
    // (--ramp-from and --ramp-to). nullptr: not listed, because only the
    // project file writes it.
    const char *help;
    // nullptr: another form of the option of the row above, listed for its
    // help only (--install's pattern form).
    OptionHandler handler;
    ProjectKey project = ProjectKey::kNone;
};

// The rows in help order; kBuildOptionCount of them.
extern const BuildOption kBuildOptions[];
extern const size_t kBuildOptionCount;

// The row that parses `option` ("-o" or "--output"), or nullptr when no
// row does.
const BuildOption *FindBuildOption(const std::string &option);

// `gantry-pack build --help`: the usage lines, the table's rows under their
// headings, and the notes after them. The manual page (man_page.h) is
// written from the same three.
extern const char *const kBuildUsage;
extern const char *const kBuildNotes;
const std::string &BuildHelpText();

} // namespace pack

#endif // GANTRY_PACK_CLI_BUILD_OPTION_TABLE_H
