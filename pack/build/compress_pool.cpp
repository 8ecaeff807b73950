// compress_pool.cpp: the threads that compress a build's entries, and the
// joining of a large file's pieces into one entry.
#include "pack/build/compress_pool.h"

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

#include "pack/common/terminal.h"
#include "pack/read/archive_reader.h"

namespace pack {

namespace {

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
Status JoinPieces(const BuildOptions &options, PieceSet *set, CompressJob *job) {
    std::vector<uint8_t> deflated;
    uint32_t crc = 0;
    for (size_t k = 0; k < set->deflated.size(); ++k) {
        deflated.insert(deflated.end(), set->deflated[k].begin(), set->deflated[k].end());
        set->deflated[k] = std::vector<uint8_t>();
        crc = static_cast<uint32_t>(crc32_combine(crc, set->crcs[k], static_cast<z_off_t>(set->sizes[k])));
    }
    return WrapEntry(options.layout, job->name, job->inputSize, crc, std::move(deflated), set->allStored,
                     job->path, &job->entry);
}

} // namespace

// Compresses every job on `threads` threads; the main thread shows progress.
// A job below the streaming threshold is one task; a larger one is a task
// for each piece, so that one large file keeps every thread busy and its
// progress moves piece by piece.
void CompressAll(std::vector<CompressJob> *jobs, const BuildOptions &options, unsigned threads,
                 ProgressLine *progress) {
    struct Task {
        size_t job;
        size_t piece; // of PieceCount(inputSize) pieces
    };
    std::vector<Task> tasks;
    std::vector<PieceSet> pieces(jobs->size());
    uint64_t total = 0;
    for (size_t j = 0; j < jobs->size(); ++j) {
        const CompressJob &job = (*jobs)[j];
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
            CompressJob &job = (*jobs)[tasks[index].job];
            PieceSet &set = pieces[tasks[index].job];
            Status status;
            if (set.deflated.empty()) {
                std::vector<uint8_t> data;
                status = ReadInputFile(job.path, kMaxEntrySize, kTooLargeForEntry, &data);
                if (status.ok())
                    status = EncodeEntry(options.layout, job.name, data.data(), data.size(), options.level,
                                         job.path, &job.entry);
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

} // namespace pack
