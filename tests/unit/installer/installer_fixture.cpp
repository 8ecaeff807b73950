// installer_fixture.cpp: a setup on the host for the installer's logic
// (contract in installer_fixture.h).
#include "tests/unit/installer/installer_fixture.h"

#include <zlib.h>

#include <string.h>

#include "format/install_record.h"
#include "installer/system/system.h"

namespace installertest {

namespace {

// The launcher's positions as a small setup has them: the payload header
// after a stub of 1000 bytes, then the manifest's and the library's
// entries, then the files' entries (each stored with a raw entry's trailer).
constexpr int32_t kPayloadBase = 1000;
constexpr uint32_t kManifestStored = 100;
constexpr uint32_t kLibraryStored = 200;
constexpr int32_t kFilesBase =
    kPayloadBase + static_cast<int32_t>(kHeaderFixedLength) + kManifestStored + kLibraryStored;
constexpr uint32_t kProgramTail = 64;

// What the fake launcher's extractEntry serves: the files by the offset of
// their entries, for the one run at a time the fake system allows.
struct Served {
    InstallContext *context = nullptr;
    const std::vector<SetupFile> *files = nullptr;
    const Manifest *manifest = nullptr;
    uint32_t flush = 0;
};
Served served;

// The launcher's extractEntry: finds the entry that readPosition names and
// writes its bytes through the library's write hook, as the launcher's
// decoder would, stopping with errorCode 1 when the hook refuses a flush.
int32_t GANTRY_CALL ExtractEntry(int32_t source, int32_t destination, uint32_t stored, uint32_t *crc) {
    (void)source;
    (void)stored;
    const uint32_t offset = static_cast<uint32_t>(served.context->readPosition - kFilesBase);
    for (size_t i = 0; i < served.manifest->files.size(); ++i) {
        const ManifestFile &file = served.manifest->files[i];
        if (file.offset != offset) continue;
        const std::string &data = (*served.files)[i].data;
        const size_t flush = served.flush;
        for (size_t done = 0; done < data.size(); done += flush) {
            const int32_t count =
                static_cast<int32_t>(data.size() - done < flush ? data.size() - done : flush);
            if (WriteHook(destination, data.data() + done, count) != count) {
                served.context->errorCode = GANTRY_ERROR_WRITE;
                return -1;
            }
        }
        *crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
        served.context->readPosition += static_cast<int32_t>(file.stored - kRawTrailerBytes);
        return 0;
    }
    served.context->errorCode = GANTRY_ERROR_DATA;
    return -1;
}

} // namespace

TestSetup::TestSetup(const std::vector<SetupFile> &files, const std::string &destination,
                     const std::string &id)
    : files_(files) {
    manifest.title = "Gantry Test";
    manifest.destination = destination;
    manifest.headerLength = kHeaderFixedLength;
    manifest.id = id;
    uint32_t offset = 0;
    for (const SetupFile &file : files) {
        ManifestFile entry;
        entry.offset = offset;
        entry.size = static_cast<uint32_t>(file.data.size());
        entry.stored = entry.size + kRawTrailerBytes;
        entry.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(file.data.data()), static_cast<uInt>(file.data.size())));
        entry.path = file.path;
        manifest.files.push_back(entry);
        offset += entry.stored;
    }
}

int32_t TestSetup::Run(const std::string &commandLine, bool uninstaller) {
    // The manifest as the launcher hands it over: the text of the writer,
    // read by the library's own reader.
    std::string text = WriteManifest(manifest);
    Manifest check;
    std::string error;
    if (!ReadManifestText(text, &check, &error)) return -1000; // a fixture's mistake, not the library's
    PlaceProgram();
    InstallContext context;
    memset(&context, 0, sizeof(context));
    context.silent = 1;
    context.payloadBase = kPayloadBase;
    context.firstEntryData = reinterpret_cast<uint8_t *>(&text[0]);
    context.sizeTable[GANTRY_SIZE_FIRST_DECODED] = static_cast<uint32_t>(text.size());
    context.sizeTable[GANTRY_SIZE_FIRST_STORED] = kManifestStored;
    context.sizeTable[GANTRY_SIZE_LIBRARY_STORED] = kLibraryStored;
    if (uninstaller) context.sizeTable[kUninstallerSlot] = kUninstallerMark;
    context.extractEntry = ExtractEntry;
    context.archiveFile = SystemOpenArchive(kSetupProgram);
    served = Served{&context, &files_, &manifest, flush};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    char runAfter[GANTRY_RUN_AFTER_SIZE] = {};
    int32_t restart = 1;
    const int32_t status = MainEntry(&context, line.data(), &restart, runAfter, nullptr);
    SystemCloseArchive(context.archiveFile);
    served = Served();
    return status;
}

void PlaceProgram() {
    std::string program;
    if (FakeReadFile(kSetupProgram, &program)) return;
    // The stub, the header and the two entries the uninstaller is made of,
    // and a little of the files' entries after them (which no test reads:
    // the fake launcher serves the files itself).
    program.assign(static_cast<size_t>(kFilesBase) + kProgramTail, 'S');
    FakeAddFile(kSetupProgram, program);
}

// What every machine of these tests has: the folders the setups install
// below and the key the registrations go in.
void Machine() {
    FakeReset();
    FakeAddFolder("C:\\Program Files");
    FakeAddFolder("C:\\ProgramData\\Start Menu");
    FakeAddFolder("C:\\Users\\Tester\\Start Menu");
    FakeAddFolder("C:\\Users\\Tester\\AppData\\Local"); // every profile has it: a per-user journal's place
    FakeAddFolder("C:\\Temp");
    FakeAddKey(kMachineRoot, kUninstallKeyBase);
    FakeAddKey(kUserRoot, kUninstallKeyBase);
    PlaceProgram();
}

std::string InDestination(const std::string &path) { return std::string(kDestination) + "\\" + path; }

// Version 1 of the product: three files in two folders, two registry
// values (one in a key of its own), a Start menu link.
TestSetup VersionOne() {
    TestSetup setup({{"readme.txt", "version 1 readme"},
                     {"bin\\app.exe", "version 1 program, a few flushes long"},
                     {"bin\\old.dll", "a library version 2 drops"}},
                    kDestination, kProductId);
    setup.manifest.version = "1.0";
    setup.manifest.registry = {StringValue(kValuesKey, "Home", "$DEST"),
                               StringValue(kValuesKey, "Dropped", "by version 2")};
    setup.manifest.shortcuts = {StartMenuLink("App", "bin\\app.exe")};
    return setup;
}

// Version 2: one file changed, one dropped, one new in a new folder; one
// value changed, one dropped, one new in a new key; a second link.
TestSetup VersionTwo() {
    TestSetup setup({{"readme.txt", "version 2 readme, longer than the first"},
                     {"bin\\app.exe", "version 2 program"},
                     {"docs\\guide.txt", "new in version 2"}},
                    kDestination, kProductId);
    setup.manifest.version = "2.0";
    setup.manifest.registry = {StringValue(kValuesKey, "Home", "$DEST\\bin"),
                               StringValue(std::string(kValuesKey) + "\\Version 2", "Added", "2")};
    setup.manifest.shortcuts = {StartMenuLink("App", "bin\\app.exe"),
                                StartMenuLink("Guide", "docs\\guide.txt")};
    return setup;
}

ManifestRegistryValue StringValue(const std::string &key, const std::string &name, const std::string &data) {
    return ManifestRegistryValue{kRegistryString, key, name, data};
}

ManifestShortcut StartMenuLink(const std::string &name, const std::string &target) {
    ManifestShortcut link;
    link.link = "$STARTMENU\\Gantry Test\\" + name + ".lnk";
    link.target = "$DEST\\" + target;
    return link;
}

} // namespace installertest
