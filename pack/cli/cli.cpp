// cli.cpp: dispatching gantry-pack's commands, the build and inspect command
// lines, and the tool's help.
#include "pack/cli/cli.h"

#include <cstdlib>

#include "pack/build/build.h"
#include "pack/build/build_reports.h"
#include "pack/cli/build_option_table.h"
#include "pack/cli/project_file.h"
#include "pack/common/arg_reader.h"
#include "pack/common/output_set.h"
#include "pack/read/extract_command.h"
#include "pack/read/inspect.h"

namespace pack {

// Routes a command line to the code that carries it out and turns the outcome into an exit status.
// RunCli takes the first argument as the command and hands the rest to a runner. The build and
// inspect runners here share one shape: parse into an options struct, stop at the first failed
// Status by printing its message and returning its code, then do the work and print a report.
// Results go to the out stream and diagnostics to err, both passed in by the caller.
const char *const kToolVersion = GANTRY_VERSION_TEXT;

// Plain text that nothing ties to the dispatch: a command added to RunCli needs its line added
// here by hand.
const char *const kToolHelp =
    "usage: gantry-pack <command> [options]\n"
    "\n"
    "Builds, inspects and verifies Gantry setup programs.\n"
    "\n"
    "commands:\n"
    "  build      write a setup program: the launcher stub, the payload header, the entries\n"
    "  inspect    show a setup's payload header and entries and verify every entry\n"
    "  extract    decode one entry (of a setup, or a file holding one entry)\n"
    "  init       write an example project file (setup.toml) for `gantry-pack build setup.toml`\n"
    "  help       this text; `gantry-pack <command> --help` describes a command\n"
    "  version    the tool's version (also --version)\n"
    "\n"
    "exit status: 0 ok, 1 an entry or header did not decode or verify, 2 usage error,\n"
    "             3 an input cannot be read or is unsuitable, or an output cannot be written\n";

// The option list repeats what RunInspectCommand compares against, so the two have to change
// together.
const char *const kInspectHelp =
    "usage: gantry-pack inspect SETUP [--json] [--offset N]\n"
    "\n"
    "Finds the payload through the stub's payload-offset record, prints the payload\n"
    "header field by field, then every entry (the first entry, the library entry when\n"
    "embedded, the files an install manifest lists, and further entries until the end\n"
    "of the payload) with its offset, volume, stored and decoded size and CRC-32, and\n"
    "decodes each one through the launcher's own decoder. Volumes <stem>.w02, ... beside\n"
    "SETUP are followed. Memory stays bounded whatever the sizes claim: decoded bytes\n"
    "are checked and discarded, an unlisted raw entry of more than 4 GiB - 1 decoded\n"
    "bytes is reported, and a manifest longer than 16 MiB is reported and not read.\n"
    "\n"
    "  --json                     print the same as one JSON object\n"
    "  --offset N                 the payload header's offset, when SETUP has no payload-offset record\n"
    "  -h, --help                 this text\n"
    "\n"
    "exit status: 0 every entry decodes and verifies, 1 something does not (the report\n"
    "             says what), 2 usage error, 3 a file cannot be read\n";

namespace {

// Each line of a message (several problems come one a line) with the prefix.
void Message(std::FILE *err, const std::string &text) {
    // For "a\nb" the first pass finds end = 1 and prints "a", then begin = 2 finds no further
    // break and "b" is the last line. An empty text still prints one line holding just the prefix,
    // and so does the part after a trailing break.
    size_t begin = 0;
    for (;;) {
        size_t end = text.find('\n', begin);
        // The text goes in as an argument of %s, so a percent sign in a file name or option is
        // printed as it stands.
        std::fprintf(err, "gantry-pack: %s\n",
                     text.substr(begin, end == std::string::npos ? end : end - begin).c_str());
        if (end == std::string::npos) break;
        begin = end + 1;
    }
}

} // namespace

// Warnings are printed before the dry-run exit, so a dry run shows them too, while notes and the
// summary belong to a real build.
int RunBuildCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    BuildOptions options;
    Status status = ParseBuildOptions(args, &options);
    // The environment is read only after the arguments parsed and no help was asked for, so a
    // malformed SOURCE_DATE_EPOCH cannot keep `build --help` from printing. An unset variable
    // gives nullptr, which leaves the options as they are.
    if (status.ok() && !options.help)
        status = ParseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"), &options);
    if (!status.ok()) {
        Message(err, status.message);
        return status.code;
    }
    if (options.help) {
        std::fputs(BuildHelpText().c_str(), out);
        return kExitOk;
    }
    BuildReport report;
    status = RunBuild(options, &report);
    if (!status.ok()) {
        Message(err, status.message);
        return status.code;
    }
    for (const std::string &warning : report.warnings) Message(err, "warning: " + warning);
    if (options.dryRun) {
        if (!options.quiet) std::fputs(report.plan.c_str(), out); // -q: the checks alone
        return kExitOk;
    }
    // Notes go to err even with -q, which silences just the summary below.
    for (const std::string &note : report.notes) Message(err, "note: " + note);
    // A setup written to standard output leaves it to the setup's bytes.
    std::FILE *summary = options.output == kStandardOutputName ? err : out;
    if (!options.quiet) std::fprintf(summary, "%s\n", FormatBuildSummary(report).c_str());
    return kExitOk;
}

// Arguments are handled in order, so a faulty one before --help is reported and the help is not
// reached.
int RunInspectCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    ArgReader reader(args);
    std::string setup, value;
    bool json = false;
    WalkOptions walk;
    while (reader.Next()) {
        const std::string &o = reader.option();
        Status status;
        // An empty option name means the reader stands on an operand, here the setup's path.
        if (o.empty()) {
            if (!setup.empty()) {
                Message(err, "inspect takes one setup, not also \"" + reader.operand() + "\"");
                return kExitUsage;
            }
            setup = reader.operand();
        } else if (o == "-h" || o == "--help") {
            std::fputs(kInspectHelp, out);
            return kExitOk;
        } else if (o == "--json") {
            status = reader.NoValue();
            json = true;
        } else if (o == "--offset") {
            uint64_t offset = 0;
            status = reader.Value(&value);
            // UINT32_MAX is passed as the bound because the value is narrowed to 32 bits below.
            // After a failure offset is still stored, but the status check after the chain returns
            // before walk is used.
            if (status.ok()) status = ParseUnsigned(o, value, UINT32_MAX, false, &offset);
            walk.hasOffset = true;
            walk.offset = static_cast<uint32_t>(offset);
        } else {
            status = Usage("inspect: unknown option " + o + " (see gantry-pack inspect --help)");
        }
        if (!status.ok()) {
            Message(err, status.message);
            return status.code;
        }
    }
    // This can only be decided after the loop, since the path may come before or after the
    // options.
    if (setup.empty()) {
        Message(err, "inspect: no setup given (see gantry-pack inspect --help)");
        return kExitUsage;
    }
    PayloadView view;
    Status status = WalkPayload(setup, walk, &view);
    // A failed walk ends here with its own code and no report. A completed walk prints its report
    // even when PayloadOk then turns the exit status into kExitVerifyFailed.
    if (!status.ok()) {
        Message(err, status.message);
        return status.code;
    }
    std::string report = json ? FormatInspectJson(view) : FormatInspectText(view);
    std::fputs(report.c_str(), out);
    return PayloadOk(view) ? kExitOk : kExitVerifyFailed;
}

int RunCli(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    if (args.empty()) {
        std::fputs(kToolHelp, err);
        return kExitUsage;
    }
    const std::string &command = args[0];
    // The begin() + 1 relies on the empty case having returned above; with a lone command, rest is
    // empty.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help" || command == "help") {
        if (!rest.empty()) return RunCli({rest[0], "--help"}, out, err);
        std::fputs(kToolHelp, out);
        return kExitOk;
    }
    if (command == "--version" || command == "version") {
        // Only a lone help flag is accepted: `version --help x` falls through to the refusal
        // below.
        if (rest.size() == 1 && (rest[0] == "-h" || rest[0] == "--help")) {
            std::fputs("usage: gantry-pack --version (or: gantry-pack version)\n\n"
                       "Prints \"gantry-pack VERSION\".\n\nexit status: 0\n",
                       out);
            return kExitOk;
        }
        if (!rest.empty()) {
            Message(err, command + " takes no arguments (see gantry-pack --help)");
            return kExitUsage;
        }
        std::fprintf(out, "gantry-pack %s\n", kToolVersion);
        return kExitOk;
    }
    if (command == "build") return RunBuildCommand(rest, out, err);
    if (command == "inspect") return RunInspectCommand(rest, out, err);
    if (command == "extract") return RunExtract(rest, out, err);
    if (command == "init") return RunInit(rest, out, err);
    // Reached only when no command matched, as each branch above returns.
    Message(err, "unknown command \"" + command + "\" (see gantry-pack --help)");
    return kExitUsage;
}

} // namespace pack
