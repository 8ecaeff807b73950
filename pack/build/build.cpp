// build.cpp: composing, writing and verifying a setup program.
//
// Order of the payload: header, first entry (the --first file or the install
// manifest), library entry (unless an installed library is named), the
// installed files (each group of identical files once, where its first file
// is), the --entry files. Every input is checked before anything is
// compressed. Entries are compressed on all cores; their order in the file,
// and so every byte, depends only on the options and the inputs.
#include "pack/build/build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <libdeflate.h>
#include <zlib.h>

#include "pack/build/install_plan.h"
#include "pack/build/output_set.h"
#include "pack/build/volume_splitter.h"
#include "pack/cli/arg_reader.h"
#include "pack/cli/terminal.h"
#include "pack/common/problems.h"
#include "pack/read/archive_reader.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// A source's modification time as FILETIME ticks (manifest.h), 0 when it
// cannot be read or lies outside what Windows can hold. The filesystem
// clock's epoch differs from the system clock's by a whole number of seconds
// in every standard library (libstdc++ counts from 2174, MSVC from 1601), so
// the offset measured between two now() calls, rounded to the second, is
// exact and the file's own sub-second part is kept.
uint64_t SourceFileTime(const std::string &path) {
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
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
}

constexpr int kMaxManifestRounds = 64; // the manifest's size settles in two or three
const char *const kTooLargeForEntry = "too large for an entry (decoded sizes are 32-bit)";

struct Job {
    EntryRole role = EntryRole::kExtra;
    std::string path;
    uint64_t inputSize = 0;
    Status status;
    EncodedEntry entry;
};

// The inputs once checked: the stub's bytes, the entries to compress, the
// install plan.
struct CheckedInputs {
    std::vector<uint8_t> stub;
    std::string license; // the licence's text, as the manifest holds it
    std::vector<Job> jobs;
    InstallPlan plan;
};

std::string BaseName(const std::string &path) { return fs::path(path).filename().string(); }

Status ReadStub(const std::string &path, std::vector<uint8_t> *stub) {
    Status status = ReadInputFile(path, kMaxArchiveLength, "too large for a launcher stub", stub);
    if (!status.ok()) return status;
    uint32_t value = 0;
    StubKind kind = ClassifyStub(*stub, &value);
    if (kind != StubKind::kLauncher)
        return Fail(kExitIo, path + ": " + DescribeStubKind(kind, value, stub->size()));
    return Ok();
}

// Inputs that an output would replace: the output and every volume name
// beside it must not be one of them.
Status CheckOutputs(const BuildOptions &options,
                    const std::vector<std::pair<std::string, std::string>> &inputs) {
    std::error_code error;
    if (fs::is_directory(options.output, error)) return Usage(options.output + ": is a folder, not a file");
    std::vector<std::string> outputs = {options.output};
    for (int k = 2; k <= kMaxVolumes; ++k) outputs.push_back(VolumePath(options.output, k));
    for (const std::string &output : outputs) {
        if (!fs::exists(output, error)) continue;
        for (const auto &input : inputs) {
            if (fs::equivalent(output, input.second, error))
                return Usage(output + ": is also an input (" + input.first + " " + input.second +
                             "); the build would overwrite it");
        }
    }
    return Ok();
}

// Reads `size` bytes at `offset` of a file whose size was checked.
Status ReadFileRange(const std::string &path, uint64_t offset, size_t size, std::vector<uint8_t> *data) {
    data->resize(size);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return Fail(kExitIo, path + ": cannot be read");
    bool ok = fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
              std::fread(data->data(), 1, size, file) == size;
    std::fclose(file);
    if (!ok) return Fail(kExitIo, path + ": cannot be read (it changed while the build read it)");
    return Ok();
}

// A large job's pieces, compressed by whichever threads take them and
// joined by the one that finishes the last.
struct PieceSet {
    std::vector<std::vector<uint8_t>> deflated;
    std::vector<uint32_t> crcs;
    std::vector<uint64_t> sizes;
    bool allStored = true;
    size_t left = 0;
};

// Joins the pieces of a job into its entry: their Deflate data in order and
// the CRC-32 of the whole from theirs.
Status JoinPieces(const BuildOptions &options, PieceSet *set, Job *job) {
    std::vector<uint8_t> deflated;
    uint32_t crc = 0;
    for (size_t k = 0; k < set->deflated.size(); ++k) {
        deflated.insert(deflated.end(), set->deflated[k].begin(), set->deflated[k].end());
        set->deflated[k] = std::vector<uint8_t>();
        crc = static_cast<uint32_t>(crc32_combine(crc, set->crcs[k], static_cast<z_off_t>(set->sizes[k])));
    }
    return WrapEntry(options.layout, BaseName(job->path), job->inputSize, crc, std::move(deflated),
                     set->allStored, job->path, &job->entry);
}

// Compresses every job on `threads` threads; the main thread shows progress.
// A job below the streaming threshold is one task; a larger one is a task
// for each piece, so that one large file keeps every thread busy and its
// progress moves piece by piece.
void CompressAll(std::vector<Job> *jobs, const BuildOptions &options, unsigned threads,
                 ProgressLine *progress) {
    struct Task {
        size_t job;
        size_t piece; // of PieceCount(inputSize) pieces
    };
    std::vector<Task> tasks;
    std::vector<PieceSet> pieces(jobs->size());
    uint64_t total = 0;
    for (size_t j = 0; j < jobs->size(); ++j) {
        const Job &job = (*jobs)[j];
        total += job.inputSize;
        uint64_t count = PieceCount(job.inputSize);
        if (count > 1) {
            pieces[j].deflated.resize(static_cast<size_t>(count));
            pieces[j].crcs.resize(static_cast<size_t>(count));
            pieces[j].sizes.resize(static_cast<size_t>(count));
            pieces[j].left = static_cast<size_t>(count);
        }
        for (uint64_t k = 0; k < count; ++k) tasks.push_back(Task{j, static_cast<size_t>(k)});
    }
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> doneBytes{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished = 0;

    auto work = [&]() {
        for (;;) {
            size_t index = next++;
            if (index >= tasks.size() || stop) break;
            Job &job = (*jobs)[tasks[index].job];
            PieceSet &set = pieces[tasks[index].job];
            Status status;
            if (set.deflated.empty()) {
                std::vector<uint8_t> data;
                status = ReadInputFile(job.path, kMaxEntrySize, kTooLargeForEntry, &data);
                if (status.ok())
                    status = EncodeEntry(options.layout, BaseName(job.path), data.data(), data.size(),
                                         options.level, job.path, &job.entry);
                doneBytes += job.inputSize;
            } else {
                size_t k = tasks[index].piece;
                uint64_t offset = uint64_t{k} * kStreamingPiece;
                size_t length =
                    static_cast<size_t>(std::min<uint64_t>(job.inputSize - offset, kStreamingPiece));
                std::vector<uint8_t> data, deflated;
                bool stored = false;
                status = ReadFileRange(job.path, offset, length, &data);
                if (status.ok())
                    DeflatePiece(data.data(), length, options.level, k + 1 == set.deflated.size(), &deflated,
                                 &stored);
                uint32_t crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
                doneBytes += length;
                bool last = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    set.deflated[k] = std::move(deflated);
                    set.crcs[k] = crc;
                    set.sizes[k] = length;
                    set.allStored = set.allStored && stored;
                    last = --set.left == 0;
                    if (!status.ok() && job.status.ok()) job.status = status;
                }
                if (!status.ok()) {
                    stop = true;
                } else if (last && job.status.ok()) {
                    status = JoinPieces(options, &set, &job);
                }
                if (!last) continue; // the job is finished with its last piece
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (!status.ok()) {
                stop = true;
                if (job.status.ok()) job.status = status;
            }
            ++finished;
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_one();
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(tasks.size())));
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < jobs->size() && !stop) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            if (progress) progress->Show("compressing", doneBytes, total);
        }
    }
    for (std::thread &worker : workers) worker.join();
    if (progress) progress->Finish();
}

// The logical positions of the entries once the first entry's stored size is
// known: everything behind the first entry moves with it.
uint64_t PlaceEntries(ComposedSetup *setup, uint64_t firstStored) {
    uint64_t position = setup->stub.size() + HeaderLength(setup->header);
    uint64_t filesBase = 0;
    bool seenBase = false;
    for (PlacedEntry &placed : setup->entries) {
        if (!seenBase && placed.role != EntryRole::kFirst && placed.role != EntryRole::kLibrary) {
            filesBase = position;
            seenBase = true;
        }
        placed.position = position;
        position += placed.role == EntryRole::kFirst ? firstStored : placed.entry.bytes.size();
    }
    if (!seenBase) filesBase = position;
    setup->total = position;
    return filesBase;
}

std::vector<SplitRange> SplittableRanges(const ComposedSetup &setup) {
    std::vector<SplitRange> ranges;
    for (const PlacedEntry &placed : setup.entries) {
        if (placed.role == EntryRole::kFirst || placed.role == EntryRole::kLibrary) continue;
        uint64_t begin = placed.position + placed.entry.dataOffset;
        ranges.push_back(SplitRange{begin, begin + placed.entry.dataSize});
    }
    return ranges;
}

// Where volume 1 of an install setup may end: at the start of an installed
// file's entry (see PlanVolumes).
std::vector<uint64_t> InstalledEntryStarts(const ComposedSetup &setup) {
    std::vector<uint64_t> starts;
    for (const PlacedEntry &placed : setup.entries)
        if (placed.role != EntryRole::kFirst && placed.role != EntryRole::kLibrary)
            starts.push_back(placed.position);
    return starts;
}

// Chooses the volume boundaries; in install mode the manifest lists them
// relative to the files base, and its own compressed size moves the files
// base, so both are settled together. The plan is always made for a
// manifest at least as large as the one finally written, so that volume 1
// stays within the requested size.
Status PlanLayout(const BuildOptions &options, ComposedSetup *setup) {
    PlacedEntry &first = setup->entries.front();
    if (!setup->install) {
        setup->filesBase = PlaceEntries(setup, first.entry.bytes.size());
        if (options.volumeSize) {
            VolumePlan plan = PlanVolumes(setup->total, options.volumeSize, SplittableRanges(*setup));
            setup->volumeStarts = plan.starts;
        }
    } else {
        uint64_t planned = 0; // the manifest size the current plan was made for
        bool havePlan = false;
        std::vector<uint64_t> relative; // volume starts 2.. relative to the files base
        for (int round = 0;; ++round) {
            if (round == kMaxManifestRounds)
                return Fail(kExitIo, "the install manifest's size does not settle with these volumes");
            setup->manifest.volumes.clear();
            for (size_t i = 0; i < relative.size(); ++i)
                setup->manifest.volumes.push_back(
                    ManifestVolume{static_cast<uint32_t>(i + 2), static_cast<uint32_t>(relative[i])});
            std::string text = WriteManifest(setup->manifest);
            Status status =
                EncodeEntry(options.layout, kManifestZipName, reinterpret_cast<const uint8_t *>(text.data()),
                            text.size(), options.level, "the install manifest", &first.entry);
            if (!status.ok()) return status;
            uint64_t size = first.entry.bytes.size();
            if (!options.volumeSize || (havePlan && size <= planned)) break;
            planned = std::max(planned, size);
            uint64_t base = PlaceEntries(setup, planned);
            VolumePlan plan = PlanVolumes(setup->total, options.volumeSize, SplittableRanges(*setup),
                                          InstalledEntryStarts(*setup));
            if (plan.starts.size() > static_cast<size_t>(kMaxVolumes)) {
                setup->volumeStarts = plan.starts;
                break; // reported below
            }
            relative.clear();
            for (size_t k = 1; k < plan.starts.size(); ++k) relative.push_back(plan.starts[k] - base);
            havePlan = true;
        }
        setup->filesBase = PlaceEntries(setup, first.entry.bytes.size());
        if (setup->volumeStarts.size() <= static_cast<size_t>(kMaxVolumes)) {
            setup->volumeStarts.assign(1, 0);
            for (uint64_t start : relative) setup->volumeStarts.push_back(setup->filesBase + start);
        }
    }
    if (setup->volumeStarts.empty()) setup->volumeStarts.push_back(0);
    if (setup->volumeStarts.size() > static_cast<size_t>(kMaxVolumes))
        return Usage("--volume-size " + std::to_string(options.volumeSize) + " would need more than " +
                     std::to_string(kMaxVolumes) + " volumes");
    if (options.volumeSize)
        setup->oversized = OversizedVolumes(setup->volumeStarts, setup->total, options.volumeSize);
    if (setup->total > kMaxArchiveLength)
        return Fail(kExitIo, "the setup would be " + std::to_string(setup->total) +
                                 " bytes in all; the launcher addresses at most " +
                                 std::to_string(kMaxArchiveLength));
    return Ok();
}

// Writes the logical stream into the volume files.
class VolumeWriter {
public:
    // paths: the files written; names: the user's names for them, for messages.
    VolumeWriter(const ComposedSetup &setup, const std::vector<std::string> &paths,
                 const std::vector<std::string> &names, ProgressLine *progress)
        : setup_(setup), paths_(paths), names_(names), progress_(progress) {}
    ~VolumeWriter() {
        if (file_) std::fclose(file_);
    }

    Status Write(const uint8_t *data, size_t size) {
        while (size > 0) {
            if (!file_ || position_ == End()) {
                Status status = OpenNext();
                if (!status.ok()) return status;
            }
            uint64_t room = End() - position_;
            size_t piece = static_cast<size_t>(std::min<uint64_t>(room, size));
            if (std::fwrite(data, 1, piece, file_) != piece)
                return Fail(kExitIo, names_[index_] + ": write failed");
            data += piece;
            size -= piece;
            position_ += piece;
            if (progress_) progress_->Show("writing", position_, setup_.total);
        }
        return Ok();
    }

    Status Close() {
        if (file_) {
            bool failed = std::fclose(file_) != 0;
            file_ = nullptr;
            if (failed) return Fail(kExitIo, names_[index_] + ": write failed");
        }
        if (progress_) progress_->Finish();
        return Ok();
    }

private:
    uint64_t End() const {
        return index_ + 1 < setup_.volumeStarts.size() ? setup_.volumeStarts[index_ + 1] : setup_.total;
    }
    Status OpenNext() {
        if (file_) {
            Status status = Close();
            if (!status.ok()) return status;
            ++index_;
        }
        file_ = std::fopen(paths_[index_].c_str(), "wb");
        if (!file_) return Fail(kExitIo, names_[index_] + ": cannot be created");
        return Ok();
    }

    const ComposedSetup &setup_;
    const std::vector<std::string> &paths_;
    const std::vector<std::string> &names_;
    ProgressLine *progress_;
    std::FILE *file_ = nullptr;
    size_t index_ = 0;
    uint64_t position_ = 0;
};

Status WriteSetup(const ComposedSetup &setup, const std::vector<std::string> &paths,
                  const std::vector<std::string> &names, ProgressLine *progress) {
    VolumeWriter writer(setup, paths, names, progress);
    Status status = writer.Write(setup.stub.data(), setup.stub.size());
    if (status.ok()) status = writer.Write(setup.headerBytes.data(), setup.headerBytes.size());
    for (const PlacedEntry &placed : setup.entries)
        if (status.ok()) status = writer.Write(placed.entry.bytes.data(), placed.entry.bytes.size());
    if (status.ok()) status = writer.Close();
    return status;
}

// The written setup, read back the way inspect reads it, must decode
// through the engine and show what was composed.
Status VerifyWritten(const std::string &path, const ComposedSetup &setup) {
    PayloadView view;
    WalkOptions walk;
    Status status = WalkPayload(path, walk, &view);
    if (!status.ok()) return status;
    std::string problem;
    for (const std::string &p : view.problems) {
        problem = p;
        break;
    }
    if (problem.empty()) {
        for (const EntryInfo &entry : view.entries) {
            if (entry.ok()) continue;
            problem =
                "entry " + std::to_string(entry.number) + ": " +
                (entry.verified && !entry.outcome.ok() ? entry.outcome.message : entry.problems.front());
            break;
        }
    }
    // What the walk must show: the entries as placed, except that in
    // install mode it lists one entry for each manifest file, and identical
    // files point at one stored entry.
    struct Expected {
        uint64_t position;
        uint64_t stored;
        uint32_t size, crc;
    };
    std::vector<Expected> expected;
    bool filesListed = false;
    for (const PlacedEntry &made : setup.entries) {
        if (made.role == EntryRole::kInstalled) {
            if (filesListed) continue;
            filesListed = true;
            for (const ManifestFile &file : setup.manifest.files)
                expected.push_back(Expected{setup.filesBase + file.offset, file.stored, file.size, file.crc});
            continue;
        }
        expected.push_back(
            Expected{made.position, made.entry.bytes.size(), made.entry.decodedSize, made.entry.crc});
    }
    if (problem.empty() && view.entries.size() != expected.size())
        problem = "it shows " + std::to_string(view.entries.size()) + " entries, " +
                  std::to_string(expected.size()) + " were written";
    if (problem.empty()) {
        for (size_t i = 0; i < view.entries.size(); ++i) {
            const EntryInfo &seen = view.entries[i];
            const Expected &made = expected[i];
            if (seen.position != made.position || seen.stored != made.stored ||
                seen.outcome.decodedSize != made.size || seen.outcome.decodedCrc != made.crc) {
                problem =
                    "entry " + std::to_string(i + 1) + " reads back differently from how it was written";
                break;
            }
        }
    }
    if (!problem.empty()) return Fail(kExitVerifyFailed, "the written setup does not verify: " + problem);
    return Ok();
}

Status CheckInputs(const BuildOptions &options, CheckedInputs *checked) {
    *checked = CheckedInputs();
    Problems problems;
    // Every input, named by its option, checked before anything is done.
    std::vector<std::pair<std::string, std::string>> inputs = {{"--stub", options.stub}};
    auto addJob = [&](EntryRole role, const char *option, const std::string &path) {
        Job job;
        job.role = role;
        job.path = path;
        checked->jobs.push_back(job);
        inputs.push_back({option, path});
    };
    if (!options.installMode()) addJob(EntryRole::kFirst, "--first", options.first);
    if (!options.library.empty()) addJob(EntryRole::kLibrary, "--library", options.library);
    if (options.installMode()) {
        PlanInstall(options, &checked->plan, &problems);
        // One entry for each group of identical files, where its first file is.
        for (size_t index : checked->plan.stored) {
            addJob(EntryRole::kInstalled, "--install", checked->plan.files[index].source);
            checked->jobs.back().inputSize = checked->plan.files[index].size; // checked by the plan
        }
        // An output may not replace any source, the identical ones included.
        for (const PlannedFile &file : checked->plan.files) inputs.push_back({"--install", file.source});
    }
    for (const std::string &entry : options.entries) addJob(EntryRole::kExtra, "--entry", entry);

    if (!options.license.empty()) inputs.push_back({"--license", options.license});
    problems.Add(CheckOutputs(options, inputs));
    if (!options.license.empty()) problems.Add(ReadLicense(options.license, &checked->license));
    problems.Add(ReadStub(options.stub, &checked->stub));
    for (Job &job : checked->jobs) {
        if (job.role != EntryRole::kInstalled) {
            Status status = FileSize(job.path, &job.inputSize);
            if (!status.ok()) {
                problems.Add(status);
                continue;
            }
        }
        if (job.inputSize > kMaxEntrySize)
            problems.Add(kExitIo,
                         job.path + ": " + std::to_string(job.inputSize) + " bytes, " + kTooLargeForEntry);
    }
    return problems.Combined();
}

Status ComposeChecked(const BuildOptions &options, CheckedInputs *checked, ComposedSetup *setup,
                      ProgressLine *progress) {
    *setup = ComposedSetup();
    setup->install = options.installMode();
    setup->stub = std::move(checked->stub);
    std::vector<Job> &jobs = checked->jobs;
    const InstallPlan &plan = checked->plan;
    Status status;

    unsigned threads = options.jobs ? options.jobs : std::thread::hardware_concurrency();
    CompressAll(&jobs, options, threads ? threads : 1, progress);
    for (Job &job : jobs)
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
    for (Job &job : jobs) {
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
            line.modified = SourceFileTime(file.source);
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

// The --dry-run report: what would be built, from the checked inputs
// alone; nothing is compressed, so volume boundaries are not known yet.
std::string FormatPlan(const BuildOptions &options, const CheckedInputs &checked) {
    std::string out = "plan for " + options.output + " (nothing is written):\n";
    auto line = [&out](const char *what, const std::string &path, uint64_t size, const std::string &tail) {
        char text[64];
        std::snprintf(text, sizeof text, "  %-8s %12llu  ", what, static_cast<unsigned long long>(size));
        out += text + path + tail + "\n";
    };
    line("stub", options.stub, checked.stub.size(), "");
    uint64_t total = checked.stub.size();
    for (const Job &job : checked.jobs) {
        if (job.role == EntryRole::kFirst) line("first", job.path, job.inputSize, "");
        if (job.role == EntryRole::kLibrary) line("library", job.path, job.inputSize, "");
        total += job.inputSize;
    }
    const InstallPlan &plan = checked.plan;
    if (options.installMode()) {
        out += "  title \"" + EffectiveTitle(options) + "\", destination \"" + EffectiveDestination(options) +
               "\"\n";
        if (!checked.license.empty())
            out += "  licence page from " + options.license + ", " +
                   std::to_string(LicenseShownSize(checked.license)) + " bytes shown\n";
        for (size_t i = 0; i < plan.files.size(); ++i) {
            const PlannedFile &file = plan.files[i];
            std::string tail = " -> " + file.destination;
            size_t first = plan.stored[file.stored];
            if (first != i) tail += "  (identical to " + plan.files[first].destination + ": stored once)";
            line("file", file.source, file.size, tail);
        }
        for (const std::string &folder : plan.folders)
            out += "  folder   " + std::string(12, ' ') + "  -> " + folder + " (empty)\n";
        for (const ManifestShortcut &shortcut : options.shortcuts)
            out += "  shortcut " + std::string(12, ' ') + "  -> " + shortcut.link + " (to " +
                   shortcut.target + ")\n";
    }
    for (const Job &job : checked.jobs)
        if (job.role == EntryRole::kExtra) line("entry", job.path, job.inputSize, "");
    out += "  " + std::to_string(checked.jobs.size() + (options.installMode() ? 1 : 0)) +
           " entries to compress, " + std::to_string(total) + " bytes in";
    if (options.installMode()) {
        out += "; " + std::to_string(plan.files.size()) + " files, " + std::to_string(plan.folders.size()) +
               " empty folders";
        if (plan.duplicates)
            out += "; " + std::to_string(plan.duplicates) + " identical files stored once (" +
                   std::to_string(plan.duplicateBytes) + " bytes not stored twice)";
    }
    out += "\n";
    if (options.volumeSize) {
        out += "  volumes: " + options.output + ", then " + VolumePath(options.output, 2) +
               ", ... of at most " + std::to_string(options.volumeSize) +
               " bytes each; the boundaries follow from the compressed sizes (about " +
               std::to_string(total / options.volumeSize + 1) + " volumes if nothing compressed; at most " +
               std::to_string(kMaxVolumes) + ")\n";
    } else {
        out += "  volumes: one file, " + options.output + "\n";
    }
    return out;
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

std::string FormatBuildSummary(const BuildReport &report) {
    char line[1024];
    double ratio = report.inputBytes ? 100.0 * static_cast<double>(report.payloadBytes) /
                                           static_cast<double>(report.inputBytes)
                                     : 0.0;
    std::snprintf(line, sizeof line,
                  "%s: %zu entries, %llu bytes in, payload %llu bytes (%.1f%%), %s %llu bytes",
                  report.files.empty() ? "" : report.files[0].c_str(), report.entryCount,
                  static_cast<unsigned long long>(report.inputBytes),
                  static_cast<unsigned long long>(report.payloadBytes), ratio,
                  report.files.empty() ? "" : BaseName(report.files[0]).c_str(),
                  static_cast<unsigned long long>(report.sizes.empty() ? 0 : report.sizes[0]));
    std::string out = line;
    if (report.files.size() > 1) {
        out += " + " + std::to_string(report.files.size() - 1) + " volume" +
               (report.files.size() > 2 ? "s" : "") + " (";
        for (size_t k = 1; k < report.files.size(); ++k)
            out += (k > 1 ? ", " : "") + BaseName(report.files[k]) + " " + std::to_string(report.sizes[k]);
        out += ")";
    }
    if (report.setup.duplicates)
        out += ", " + std::to_string(report.setup.duplicates) + " identical file" +
               (report.setup.duplicates > 1 ? "s" : "") + " stored once (" +
               std::to_string(report.setup.duplicateBytes) + " bytes not stored twice)";
    std::snprintf(line, sizeof line, ", %.2f s", report.seconds);
    return out + line;
}

} // namespace pack
