// fuzz_launch.cpp: every input is an archive file, run through the whole
// launch on the logging host platform: the command line, the payload
// header, the backdrop, the first entry into its memory block, the
// installer library into its temporary file, and the hand-off.
//
// The launcher's payload begins at offset 0 of its file here (the payload
// offset record this program defines says so), so an input is a payload
// header and its entries, as gantry-pack appends them to the stub. The fake
// knows no module, so LoadLibrary finds nothing and every run ends at the
// hand-off with one of the launch's own failure statuses: no library code
// ever runs. Odd-sized inputs run silent (/S), even-sized ones interactive.
//
// Whatever the input, after each run (the sanitizers and libFuzzer's
// timeout watch the rest):
// - the status is a launch failure, never a library's status;
// - the temporary folder (the fake's Windows directory) holds nothing: a
//   temporary library that was made was also deleted;
// - once the archive handle, the first entry's block and the work buffers
//   that a process would keep to its end are released, no heap or movable
//   block is left.
// Files a header names are opened only inside this program's own folder,
// so that no input makes the run open a device or a FIFO elsewhere. A
// movable block above kFirstBlockCap fails, as on a machine without that
// much memory: the launch takes the first entry's block whole, as size slot
// 0 says, and the fuzzer's memory stays bounded.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/output.h"
#include "launcher/launcher.h"
#include "launcher/launcher_state.h"
#include "launcher/payload_offset.h"
#include "platform/host_fake.h"
#include "platform/posix_files.h"

extern "C" const volatile PayloadOffsetRecord payloadOffsetRecord = {
    {'G', 'a', 'n', 't', 'r', 'y', 'P', 'a', 'y', 'O', 'f', 's'}, 0};

namespace {

PlatHandle const kInstance = reinterpret_cast<PlatHandle>(0x400000);
constexpr int32_t kShowDefault = 10;           // SW_SHOWDEFAULT; the header decides the show mode
constexpr size_t kCommandLineRoom = 64;        // zero bytes after the line, as the tests give it
constexpr uint32_t kFirstBlockCap = 16u << 20; // far above any seed's first entry

std::string folder;      // this program's own folder, removed at exit
std::string archivePath; // folder/setup.exe
std::string tempFolder;  // folder/temp: the fake's Windows directory

void RemoveFolder() {
    ::unlink(archivePath.c_str());
    ::rmdir(tempFolder.c_str());
    ::rmdir(folder.c_str());
}

void SetUpOnce() {
    char pattern[] = "/tmp/gantry-fuzz-launch-XXXXXX";
    if (!::mkdtemp(pattern)) __builtin_trap();
    folder = pattern;
    archivePath = folder + "/setup.exe";
    tempFolder = folder + "/temp";
    if (::mkdir(tempFolder.c_str(), 0700) != 0) __builtin_trap();
    std::atexit(RemoveFolder);
}

// Names in the temporary folder.
std::vector<std::string> TempFolderEntries() {
    std::vector<std::string> names;
    DIR *dir = ::opendir(tempFolder.c_str());
    if (!dir) __builtin_trap();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The fake takes "\" for "/"; a path stays inside the folder when it begins
// with it and never climbs.
bool InsideFolder(const char *path) {
    std::string p = path;
    for (char &c : p)
        if (c == '\\') c = '/';
    return p.compare(0, folder.size() + 1, folder + "/") == 0 && p.find("..") == std::string::npos;
}

bool IsLaunchFailure(int32_t status) {
    switch (status) {
    case GANTRY_EXIT_HEADER:
    case GANTRY_EXIT_ARCHIVE_SIZE:
    case GANTRY_EXIT_FIRST_BLOCK:
    case GANTRY_EXIT_TEMP_LIBRARY:
    case GANTRY_EXIT_DAMAGED:
    case GANTRY_EXIT_LIBRARY:
    case GANTRY_EXIT_NAMED_LIBRARY: return true;
    default: return false; // the archive opens and the fake's window calls succeed
    }
}

void WriteArchive(const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(archivePath.c_str(), "wb");
    if (!file) __builtin_trap();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    if (std::fclose(file) != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    WriteArchive(data, size);

    // A fresh process: a zero record, no window, no hook, no buffers.
    std::memset(&decoderState, 0, sizeof decoderState);
    std::memset(&installContext, 0, sizeof installContext);
    mainWindowHandle = nullptr;
    volumeHook = nullptr;
    launcherState = LauncherState{};
    fake::Reset();
    fake::script().moduleFileName = archivePath;
    fake::script().windowsDirectory = tempFolder;
    fake::script().globalBlockLimit = kFirstBlockCap;
    fake::script().openOverride = [](const char *path, uint32_t mode) {
        return InsideFolder(path) ? posix::FileOpen(path, mode) : -1;
    };

    std::string line = size % 2 ? "/S" : "";
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.resize(line.size() + kCommandLineRoom, '\0');
    const int32_t status = LauncherMain(kInstance, nullptr, commandLine.data(), kShowDefault);
    if (!IsLaunchFailure(status)) __builtin_trap();

    if (!TempFolderEntries().empty()) __builtin_trap(); // a temporary library was left behind

    // What the process would have kept until it ended.
    if (installContext.archiveFile > 0) PlatFileClose(installContext.archiveFile);
    if (installContext.firstEntryBlock) PlatGlobalFree(installContext.firstEntryBlock);
    FreeWorkBuffers();
    if (fake::liveHeapBlocks() != 0 || fake::liveGlobalBlocks() != 0) __builtin_trap();
    return 0;
}
