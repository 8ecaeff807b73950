// fuzz_inspect.cpp: every input is a whole setup program for gantry-pack's
// inspection, run in-process as `gantry-pack inspect` runs it: the payload
// found through the stub's payload-offset record, the header, the first
// entry and the manifest, every entry decoded and verified, then both
// reports.
//
// The input is written to a file of its own folder (no volume files beside
// it). Whatever the input, the walk and the reports stay inside their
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
#include <string>

#include "pack/inspect.h"
#include "pack/payload_walker.h"

namespace {

std::string folder;
std::string setupPath;

void RemoveFolder() {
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

void WriteSetup(const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(setupPath.c_str(), "wb");
    if (!file) __builtin_trap();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    if (std::fclose(file) != 0) __builtin_trap();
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
