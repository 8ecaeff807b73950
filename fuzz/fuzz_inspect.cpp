// fuzz_inspect.cpp: every input is a whole setup program for gantry-pack's
// inspection, run in-process as `gantry-pack inspect` runs it: the payload
// found through the stub's payload-offset record, the header, the first
// entry and the manifest, every entry decoded and verified, then both
// reports.
//
// The input is the setup file and its volumes, joined with kVolumeSeparator
// between them: the first part is written to setup.exe in this program's
// own folder, the k-th further part to the volume file beside it
// (pack::VolumePath: setup.w02, setup.w03, ... up to kMaxVolumes in all).
// Whatever the input, the walk and the reports stay inside their
// buffers (the sanitizers), stop (libFuzzer's timeout) and keep memory
// bounded (-rss_limit_mb and -malloc_limit_mb, set by run.sh): a setup's
// claimed sizes cost decoding time, never memory. A readable file is never
// an I/O failure: everything wrong with it is one of the report's problems,
// the JSON report parses as JSON, and an inspection that passes names no
// problem.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pack/common/volume_names.h"
#include "pack/read/inspect.h"
#include "pack/read/payload_walker.h"

namespace {

// Between two files of the input; not a byte sequence a setup holds by
// chance (a seed's setup carries it only where it was put).
constexpr char kVolumeSeparator[] = "\n--gantry-volume--\n";
constexpr size_t kVolumeSeparatorBytes = sizeof kVolumeSeparator - 1;
constexpr int kMaxVolumes = 4;

std::string folder;
std::string setupPath;
int volumesWritten = 1; // setup.exe and the volume files after it

void RemoveVolumes(int from) {
    for (int k = from; k <= volumesWritten; ++k) ::unlink(pack::VolumePath(setupPath, k).c_str());
}

void RemoveFolder() {
    RemoveVolumes(2);
    ::unlink(setupPath.c_str());
    ::rmdir(folder.c_str());
}

void SetUpOnce() {
    char pattern[] = "/tmp/gantry-fuzz-inspect-XXXXXX";
    if (!::mkdtemp(pattern)) __builtin_trap();
    folder = pattern;
    setupPath = folder + "/setup.exe";
    std::atexit(RemoveFolder);
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    if (std::fclose(file) != 0) __builtin_trap();
}

// Writes the setup and its volumes; a volume file of an earlier input that
// this one does not have is removed, so that the walk cannot follow it.
void WriteSetup(const uint8_t *data, size_t size) {
    const uint8_t *end = data + size;
    int k = 1;
    for (;;) {
        const uint8_t *next = end;
        if (k < kMaxVolumes) {
            const void *found =
                ::memmem(data, static_cast<size_t>(end - data), kVolumeSeparator, kVolumeSeparatorBytes);
            if (found) next = static_cast<const uint8_t *>(found);
        }
        WriteFile(k == 1 ? setupPath : pack::VolumePath(setupPath, k), data,
                  static_cast<size_t>(next - data));
        if (next == end) break;
        data = next + kVolumeSeparatorBytes;
        ++k;
    }
    RemoveVolumes(k + 1);
    volumesWritten = k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    WriteSetup(data, size);

    pack::PayloadView view;
    pack::WalkOptions options; // the payload-offset record, every entry verified
    const pack::Status status = pack::WalkPayload(setupPath, options, &view);
    if (!status.ok()) __builtin_trap(); // the file was readable: a fault of the setup is a problem

    const std::string text = pack::FormatInspectText(view);
    const std::string json = pack::FormatInspectJson(view);
    if (text.empty() || !nlohmann::json::accept(json)) __builtin_trap();
    if (pack::PayloadOk(view) && !view.problems.empty()) __builtin_trap();
    return 0;
}
