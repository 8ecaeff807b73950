// extract_command.cpp: decoding one entry, from a setup or from a file that holds
// just the entry.
#include "pack/read/extract_command.h"

#include <filesystem>

#include "pack/common/arg_reader.h"
#include "pack/common/output_set.h"
#include "pack/read/engine_bridge.h"
#include "pack/read/payload_walker.h"

namespace pack {

namespace fs = std::filesystem;

// The layouts, option rules and exit statuses told here are carried out by ParseExtractArgs and
// RunExtract; a change there has to be made here too.
const char *const kExtractHelp =
    "usage: gantry-pack extract --layout raw|zip|deflate FILE [-o OUT]\n"
    "       gantry-pack extract SETUP --entry N [--offset N] [-o OUT]\n"
    "\n"
    "Decodes one entry through the launcher's own decoder and writes the decoded\n"
    "bytes to standard output, or to OUT (written beside it and renamed only when\n"
    "the entry verified). Messages go to standard error. OUT may be \"-\" (standard\n"
    "output), a character device or a FIFO (written through once the entry verified)\n"
    "or a symbolic link (the file it names is replaced); nothing else that is not a\n"
    "regular file is replaced.\n"
    "\n"
    "  --layout raw               FILE is one entry: Deflate data then its CRC-32 (LE)\n"
    "  --layout zip               FILE is one entry: a ZIP local header, the name, Deflate data\n"
    "  --layout deflate           FILE is a bare raw Deflate stream; there is no CRC-32 to compare\n"
    "  --entry N                  entry N of SETUP, numbered as `gantry-pack inspect` shows them\n"
    "                             (1 the first entry, 2 the library entry when embedded, ...)\n"
    "  --offset N                 the payload header's offset, when SETUP has no payload-offset record\n"
    "  -o, --output OUT           write to OUT instead of standard output (\"-\": standard output)\n"
    "  -h, --help                 this text\n"
    "\n"
    "exit status: 0 decoded and its CRC-32 (and the manifest's size and CRC-32) matched,\n"
    "             1 it did not decode or did not match, 2 usage error,\n"
    "             3 an input cannot be read or the output cannot be written\n";

namespace {

// The has flags tell an option that was given from its default, which matters for --offset, where
// 0 is a value like others. An empty output stands for standard output.
struct ExtractArgs {
    std::string input;
    bool hasLayout = false;
    std::string layout;
    bool hasEntry = false;
    uint64_t entry = 0;
    bool hasOffset = false;
    uint64_t offset = 0;
    std::string output;
    bool help = false;
};

// Values are checked as they are read, but rules between options wait until the loop is over, so
// the order of the arguments does not matter. A repeated option overrides the earlier one, while a
// second file is an error.
Status ParseExtractArgs(const std::vector<std::string> &args, ExtractArgs *parsed) {
    ArgReader reader(args);
    std::string value;
    while (reader.Next()) {
        const std::string &o = reader.option();
        Status status;
        // An empty option name marks an operand, here the input file.
        if (o.empty()) {
            if (!parsed->input.empty())
                return Usage("extract takes one file, not also \"" + reader.operand() + "\"");
            parsed->input = reader.operand();
        } else if (o == "-h" || o == "--help") {
            // Returns before the checks after the loop, so help needs no file. A bad argument
            // ahead of -h is still reported as an error.
            parsed->help = true;
            return Ok();
        } else if (o == "--layout") {
            status = reader.Value(&parsed->layout);
            if (!status.ok()) return status;
            // RunExtract relies on this check: it tests for "deflate" and "zip" and takes whatever
            // remains as raw.
            if (parsed->layout != "raw" && parsed->layout != "zip" && parsed->layout != "deflate")
                return Usage("--layout: \"" + parsed->layout + "\" is not raw, zip or deflate");
            parsed->hasLayout = true;
        } else if (o == "--entry") {
            if (!(status = reader.Value(&value)).ok()) return status;
            if (!(status = ParseUnsigned(o, value, 1000000, false, &parsed->entry)).ok()) return status;
            // RunExtract indexes the entries with entry - 1, which would wrap round for 0.
            if (parsed->entry == 0) return Usage("--entry: entries are numbered from 1");
            parsed->hasEntry = true;
        } else if (o == "--offset") {
            if (!(status = reader.Value(&value)).ok()) return status;
            // The UINT32_MAX limit lets RunExtract narrow the offset to 32 bits without changing
            // it.
            if (!(status = ParseUnsigned(o, value, UINT32_MAX, false, &parsed->offset)).ok()) return status;
            parsed->hasOffset = true;
        } else if (o == "-o" || o == "--output") {
            if (!(status = reader.Value(&parsed->output)).ok()) return status;
            if (parsed->output == kStandardOutputName) parsed->output.clear(); // "-o -": standard output
        } else {
            return Usage("extract: unknown option " + o + " (see gantry-pack extract --help)");
        }
    }
    if (parsed->input.empty()) return Usage("extract: no file given (see gantry-pack extract --help)");
    // The flags are equal both when neither form was given and when both were, so one test refuses
    // the two cases.
    if (parsed->hasLayout == parsed->hasEntry)
        return Usage("extract: give either --layout raw|zip|deflate FILE or SETUP --entry N");
    if (parsed->hasOffset && !parsed->hasEntry) return Usage("extract: --offset goes with --entry");
    return Ok();
}

// Messages go to err, never to out, which may be carrying the decoded bytes.
void Message(std::FILE *err, const std::string &text) {
    std::fprintf(err, "gantry-pack: %s\n", text.c_str());
}

} // namespace

// Works in a fixed order: check the input, prepare the destination, decode into it, close it,
// judge the result, and only then commit. A return before Commit leaves OUT without the new
// contents.
int RunExtract(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    ExtractArgs parsed;
    Status status = ParseExtractArgs(args, &parsed);
    if (!status.ok()) {
        Message(err, status.message);
        return status.code;
    }
    if (parsed.help) {
        std::fputs(kExtractHelp, out);
        return kExitOk;
    }
    uint64_t size;
    // The size itself is not used; the call makes a missing or irregular input fail before
    // anything is created for the output.
    status = FileSize(parsed.input, &size);
    if (!status.ok()) {
        Message(err, status.message);
        return status.code;
    }

    // The destination: standard output, or a file written beside OUT.
    OutputSet outputs;
    std::FILE *sinkFile = out;
    std::string tempPath;
    if (!parsed.output.empty()) {
        std::error_code error;
        // equivalent compares the files themselves, not the spelling of their paths, so "a" and
        // "./a" or a link to the input are caught. exists comes first because an OUT that is not
        // there yet cannot be the input.
        if (fs::exists(parsed.output, error) && fs::equivalent(parsed.output, parsed.input, error)) {
            Message(err, parsed.output + ": is the input; extracting would overwrite it");
            return kExitUsage;
        }
        status = outputs.Begin(parsed.output);
        if (!status.ok()) {
            Message(err, status.message);
            return status.code;
        }
        status = outputs.Add(parsed.output, &tempPath);
        if (!status.ok()) {
            Message(err, status.message);
            return status.code;
        }
        sinkFile = std::fopen(tempPath.c_str(), "wb");
        if (!sinkFile) {
            Message(err, parsed.output + ": cannot be written");
            return kExitIo;
        }
    }
    bool writeFailed = false;
    // writeFailed stays set after the first short write, so every later call returns false as
    // well. It is held by reference, so the sink must not outlive this function. It also lets the
    // code below tell a full disk from bad data.
    ByteSink sink = [sinkFile, &writeFailed](const uint8_t *data, size_t count) {
        if (std::fwrite(data, 1, count, sinkFile) != count) writeFailed = true;
        return !writeFailed;
    };

    EngineOutcome outcome;
    std::string what = parsed.input;
    std::vector<std::string> mismatches;
    if (parsed.hasLayout) {
        if (parsed.layout == "deflate")
            outcome = InflateBareFile(parsed.input, sink);
        else
            outcome =
                ExtractFromFile(parsed.input, parsed.layout == "zip" ? Layout::kZip : Layout::kRaw, sink);
    } else {
        PayloadView view;
        WalkOptions walk;
        walk.verify = false;
        walk.hasOffset = parsed.hasOffset;
        walk.offset = static_cast<uint32_t>(parsed.offset);
        status = WalkPayload(parsed.input, walk, &view);
        int code = status.code;
        std::string message = status.message;
        // Asking for entry 5 of a setup with 3 entries is a usage error if the walk met no
        // problems; otherwise it is a verification failure, and the first problem is added to the
        // message.
        if (status.ok() && parsed.entry > view.entries.size()) {
            // With problems the walk may have stopped early: the setup is at
            // fault, not the number.
            code = view.problems.empty() ? kExitUsage : kExitVerifyFailed;
            message = parsed.input + ": no entry " + std::to_string(parsed.entry) + " (" +
                      std::to_string(view.entries.size()) + " found)" +
                      (view.problems.empty() ? "" : ": " + view.problems.front());
        }
        // Shared by a failed walk and a number out of range. The temporary file is closed here
        // because this return skips the common close below; out belongs to the caller and stays
        // open.
        if (code != kExitOk) {
            if (sinkFile != out) std::fclose(sinkFile);
            Message(err, message);
            return code;
        }
        const EntryInfo &entry = view.entries[parsed.entry - 1];
        what = parsed.input + " entry " + std::to_string(parsed.entry);
        // Problems noted by the walk are only warnings; the exit status depends on the decoding
        // and on the manifest comparison.
        for (const std::string &problem : entry.problems) Message(err, "warning: " + what + ": " + problem);
        outcome = ExtractFromArchive(view.archive, entry.position, entry.stored, view.layout, sink);
        // Compared only once the entry has decoded and passed its own CRC-32, so a mismatch here
        // means sound data that is not what the manifest describes. The CRC-32 is looked at only
        // when the sizes agree, so at most one mismatch is recorded.
        if (outcome.ok() && entry.hasExpected) {
            if (outcome.decodedSize != entry.expectedSize)
                mismatches.push_back("decoded " + std::to_string(outcome.decodedSize) +
                                     " bytes, the manifest says " + std::to_string(entry.expectedSize));
            else if (outcome.decodedCrc != entry.expectedCrc)
                mismatches.push_back("its CRC-32 differs from the manifest's");
        }
    }

    // Buffered bytes may fail to reach the disk only at this point, so the result of fclose or
    // fflush counts as part of the write. It has to come before the verdict and the commit.
    bool closeFailed = false;
    if (sinkFile != out)
        closeFailed = std::fclose(sinkFile) != 0;
    else
        closeFailed = std::fflush(out) != 0;
    // Tested first because a refused write also makes the engine's outcome fail, and that would
    // otherwise be reported as kExitVerifyFailed instead of kExitIo.
    if (writeFailed || closeFailed) {
        Message(err,
                (parsed.output.empty() ? std::string("standard output") : parsed.output) + ": write failed");
        return kExitIo;
    }
    if (!outcome.opened) {
        Message(err, outcome.message);
        return kExitIo;
    }
    // If the outcome is ok, mismatches cannot be empty here, so front() is valid. With standard
    // output the decoded bytes have already been sent, and only the message and exit status tell
    // the user not to rely on them.
    if (!outcome.ok() || !mismatches.empty()) {
        Message(err, what + ": " + (outcome.ok() ? mismatches.front() : outcome.message));
        return kExitVerifyFailed;
    }
    // Reached only with the file closed and all checks passed; this is the step that puts the
    // result at OUT.
    if (!parsed.output.empty()) {
        status = outputs.Commit();
        if (!status.ok()) {
            Message(err, status.message);
            return status.code;
        }
    }
    return kExitOk;
}

} // namespace pack
