// build.cpp: the pipeline of `gantry-pack build`: check, compress, lay
// out, write, verify, rename into place.
//
// Order of the payload: header, first entry (the --first file or the install
// manifest), library entry (unless an installed library is named), the
// installed files (each group of identical files once, where its first file
// is), the --entry files. Every input is checked before anything is
// compressed. Entries are compressed on all cores; their order in the file,
// and so every byte, depends only on the options and the inputs.
#include "pack/build/build.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "pack/build/build_reports.h"
#include "pack/build/checked_inputs.h"
#include "pack/build/compress_pool.h"
#include "pack/build/setup_layout.h"
#include "pack/build/verify_written.h"
#include "pack/build/volume_splitter.h"
#include "pack/build/volume_writer.h"
#include "pack/common/output_set.h"
#include "pack/common/terminal.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// A source's modification time as FILETIME ticks (manifest.h), 0 when it
// cannot be read or lies outside what Windows can hold. The filesystem
// clock's epoch differs from the system clock's by a whole number of seconds
// in every standard library (libstdc++ counts from 2174, MSVC from 1601), so
// the offset measured between two now() calls, rounded to the second, is
// exact and the file's own sub-second part is kept. With SOURCE_DATE_EPOCH,
// a time later than it is that second: a checkout made after the release
// records the release's time, whatever its own clock said.
uint64_t SourceFileTime(const std::string &path, const BuildOptions &options) {
    using namespace std::chrono;
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(path, error);
    if (error) return 0;
    const auto skew = fs::file_time_type::clock::now().time_since_epoch() -
                      duration_cast<fs::file_time_type::duration>(system_clock::now().time_since_epoch());
    const seconds offset = round<seconds>(skew);
    using Ticks = duration<int64_t, std::ratio<1, 10000000>>; // FILETIME's 100 ns
    const Ticks sinceUnix = floor<Ticks>(written.time_since_epoch() - offset);
    const int64_t ticks = sinceUnix.count() + static_cast<int64_t>(kUnixEpochTicks);
    const uint64_t recorded = ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
    if (!options.hasSourceDateEpoch) return recorded;
    const uint64_t latest = options.sourceDateEpoch * uint64_t{Ticks::period::den} + kUnixEpochTicks;
    return std::min(recorded, latest);
}

Status ComposeChecked(const BuildOptions &options, CheckedInputs *checked, ComposedSetup *setup,
                      ProgressLine *progress) {
    *setup = ComposedSetup();
    setup->install = options.installMode();
    setup->stub = std::move(checked->stub);
    std::vector<CompressJob> &jobs = checked->jobs;
    const InstallPlan &plan = checked->plan;
    Status status;

    unsigned threads = options.jobs ? options.jobs : std::thread::hardware_concurrency();
    CompressAll(&jobs, options, threads ? threads : 1, progress);
    for (CompressJob &job : jobs)
        if (!job.status.ok()) return job.status;

    HeaderFields &header = setup->header;
    header.headerFlags = HeaderFlagsOf(options);
    std::copy(options.ramp, options.ramp + GANTRY_RAMP_VALUES, header.colourRamp);
    std::copy(options.extra, options.extra + GANTRY_HEADER_EXTRA, header.headerExtra);
    std::copy(options.slots, options.slots + GANTRY_SIZE_SLOTS, header.sizeTable);
    if (!options.installedLibrary.empty()) {
        header.namesLibrary = true;
        header.libraryName = options.installedLibrary;
        header.librarySize = options.librarySize;
    }

    if (setup->install) {
        PlacedEntry manifest;
        manifest.role = EntryRole::kFirst;
        setup->entries.push_back(manifest);
        Manifest &m = setup->manifest;
        m.title = EffectiveTitle(options);
        m.destination = EffectiveDestination(options);
        m.hasRunAfter = options.hasRunAfter;
        m.runAfter = options.runAfter;
        m.runAfterSilent = options.runAfterSilent;
        m.headerLength = HeaderLength(header);
        m.zipLayout = options.layout == Layout::kZip;
        ApplyProductOptions(options, &m);
        m.license = checked->license;
        m.runLabel = options.runLabel;
    }
    uint64_t relative = 0;
    std::vector<ManifestFile> storedEntries; // each stored install entry as the manifest points at it
    for (CompressJob &job : jobs) {
        setup->inputBytes += job.entry.decodedSize;
        if (job.role == EntryRole::kInstalled) {
            const EncodedEntry &e = job.entry;
            storedEntries.push_back(
                ManifestFile{static_cast<uint32_t>(std::min<uint64_t>(relative, UINT32_MAX)),
                             static_cast<uint32_t>(e.bytes.size()), e.decodedSize, e.crc, std::string()});
        }
        if (job.role == EntryRole::kInstalled || job.role == EntryRole::kExtra)
            relative += job.entry.bytes.size();
        PlacedEntry placed;
        placed.role = job.role;
        placed.source = job.path;
        placed.entry = std::move(job.entry);
        setup->entries.push_back(std::move(placed));
    }
    if (setup->install) {
        // Every file, in plan order; identical files share one entry.
        for (const PlannedFile &file : plan.files) {
            ManifestFile line = storedEntries[file.stored];
            line.path = file.destination;
            line.modified = SourceFileTime(file.source, options);
            setup->manifest.files.push_back(line);
        }
        setup->manifest.folders = plan.folders;
        setup->duplicates = plan.duplicates;
        setup->duplicateBytes = plan.duplicateBytes;
    }
    if (relative > kMaxArchiveLength)
        return Fail(kExitIo, "the entries come to " + std::to_string(relative) +
                                 " bytes; the launcher addresses at most " +
                                 std::to_string(kMaxArchiveLength));

    status = PlanLayout(options, setup);
    if (!status.ok()) return status;
    if (setup->install) setup->inputBytes += setup->entries.front().entry.decodedSize;

    const PlacedEntry &first = setup->entries.front();
    header.sizeTable[GANTRY_SIZE_FIRST_DECODED] = first.entry.decodedSize;
    header.sizeTable[GANTRY_SIZE_FIRST_STORED] = static_cast<uint32_t>(first.entry.bytes.size());
    header.sizeTable[GANTRY_SIZE_LIBRARY_STORED] = 0;
    for (const PlacedEntry &placed : setup->entries)
        if (placed.role == EntryRole::kLibrary)
            header.sizeTable[GANTRY_SIZE_LIBRARY_STORED] = static_cast<uint32_t>(placed.entry.bytes.size());
    header.sizeTable[GANTRY_SIZE_ARCHIVE] = options.sizeCheck ? static_cast<uint32_t>(setup->setupSize()) : 0;
    setup->headerBytes = SerializeHeader(header);
    return Ok();
}

} // namespace

Status ComposeSetup(const BuildOptions &options, ComposedSetup *setup, ProgressLine *progress) {
    CheckedInputs checked;
    Status status = CheckInputs(options, &checked);
    if (!status.ok()) return status;
    return ComposeChecked(options, &checked, setup, progress);
}

Status RunBuild(const BuildOptions &options, BuildReport *report) {
    *report = BuildReport();
    auto started = std::chrono::steady_clock::now();
    ProgressLine progress(!options.quiet);
    ComposedSetup &setup = report->setup;
    CheckedInputs checked;
    Status status = CheckInputs(options, &checked);
    if (!status.ok()) return status;
    RegistryWarnings(options, &report->warnings);
    std::vector<std::string> installed;
    for (const PlannedFile &file : checked.plan.files) installed.push_back(file.destination);
    TargetWarnings(options, installed, &report->warnings);
    if (options.dryRun) {
        report->plan = FormatPlan(options, checked);
        return Ok();
    }
    status = ComposeChecked(options, &checked, &setup, &progress);
    if (!status.ok()) return status;

    std::vector<std::string> targets = {options.output};
    for (size_t k = 2; k <= setup.volumeStarts.size(); ++k)
        targets.push_back(VolumePath(options.output, static_cast<int>(k)));
    const bool through = WritesThrough(options.output);
    if (through && targets.size() > 1)
        return Fail(kExitIo, options.output + ": --volume-size splits the setup into " +
                                 std::to_string(targets.size()) +
                                 " files, and standard output, a device or a FIFO takes one");
    OutputSet outputs;
    status = outputs.Begin(options.output);
    if (!status.ok()) return status;
    std::vector<std::string> temps(targets.size());
    for (size_t k = 0; k < targets.size(); ++k) {
        status = outputs.Add(targets[k], &temps[k]);
        if (!status.ok()) return status;
    }
    status = WriteSetup(setup, temps, targets, &progress);
    if (!status.ok()) return status;
    if (options.verify) {
        progress.Show("verifying", 0, 0, true);
        status = VerifyWritten(temps.front(), setup);
        progress.Finish();
        // The message names the files as the user knows them, not their
        // temporary names.
        for (size_t k = 0; !status.ok() && k < temps.size(); ++k)
            for (size_t at; (at = status.message.find(temps[k])) != std::string::npos;)
                status.message.replace(at, temps[k].size(), targets[k]);
        if (!status.ok()) return status;
    }
    status = outputs.Commit();
    if (!status.ok()) return status;

    // Volumes of an earlier build beyond the new last one would be taken for
    // part of this setup. A setup written through has no volumes beside it.
    for (int k = static_cast<int>(targets.size()) + 1; !through && k <= kMaxVolumes; ++k) {
        std::string stale = VolumePath(options.output, k);
        std::error_code error;
        if (fs::is_regular_file(stale, error) && fs::remove(stale, error))
            report->notes.push_back("removed " + stale + ", a volume left from an earlier build");
    }
    for (int volume : setup.oversized)
        report->notes.push_back(targets[static_cast<size_t>(volume - 1)] + " is larger than --volume-size " +
                                std::to_string(options.volumeSize) +
                                (volume == 1
                                     ? ": the header, the first entry and the library entry must stay in it"
                                     : ": a boundary may fall only inside an entry's Deflate data"));

    report->files = targets;
    for (size_t k = 0; k < targets.size(); ++k) {
        uint64_t end = k + 1 < setup.volumeStarts.size() ? setup.volumeStarts[k + 1] : setup.total;
        report->sizes.push_back(end - setup.volumeStarts[k]);
    }
    report->entryCount = setup.entries.size();
    report->inputBytes = setup.inputBytes;
    report->payloadBytes = setup.total - setup.stub.size();
    report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return Ok();
}

} // namespace pack
