// build_request.h: what a build is asked to do (BuildOptions, filled by
// cli/'s parser from the project file and the command line), and what the
// build derives from it: the header's flags, the effective title,
// destination and execution level, the product's manifest lines, the
// licence's text.
//
// The functions below are defined beside the options they belong to, in
// cli/build_options.cpp, product_options.cpp, page_options.cpp and
// resource_options.cpp.
#ifndef GANTRY_PACK_BUILD_BUILD_REQUEST_H
#define GANTRY_PACK_BUILD_BUILD_REQUEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "pack/build/entry_writer.h"
#include "pack/common/pack_exit_codes.h"
#include "sdk/gantry.h"

namespace pack {

// What to install, as the user named it; install_plan.h turns the requests
// into the files and folders of the manifest.
enum class InstallKind {
    kFile,   // --install SOURCE[=DEST]: one file, or with * or ? a pattern (glob.h)
    kFolder, // --install-dir SOURCE[=DEST]: a folder, recursively
};

struct InstallRequest {
    InstallKind kind = InstallKind::kFile;
    std::string source; // as written; relative to the root
    bool hasDestination = false;
    std::string destination;           // as written after "="
    std::vector<std::string> excludes; // its own, beside the build's --exclude
    std::string origin;                // how it was given, for messages
};

// A further entry (--entry SRC[=NAME]): the file, and the name its ZIP
// header carries and messages use (default: the file's own name).
struct ExtraEntry {
    std::string source;
    std::string name;
    std::string origin; // how it was given, for messages
};

// The ramp when none is given: blue at the top to black at the bottom.
constexpr int16_t kDefaultRamp[GANTRY_RAMP_VALUES] = {0, 0, 255, 0, 0, -255};
constexpr int kDefaultLevel = kMaxLevel;
constexpr const char *kManifestZipName = "gantry-manifest.txt"; // the manifest's name in a ZIP header

struct BuildOptions {
    std::string output;
    std::string stub;
    std::string first;            // plain mode: the first entry's file
    std::string library;          // the library entry's file
    std::string installedLibrary; // or the path of an installed copy
    bool hasLibrarySize = false;
    uint32_t librarySize = 0;
    std::vector<ExtraEntry> entries; // further entries, after the files
    // Install mode: the manifest is the first entry.
    std::vector<InstallRequest> installs;
    bool hasRoot = false;
    std::string root;                  // sources are read relative to it ("." when not given)
    std::vector<std::string> excludes; // --exclude: for every folder and pattern
    std::string project;               // the project file read, if any
    bool hasTitle = false, hasDestination = false, hasRunAfter = false;
    std::string title, destination, runAfter;
    bool runAfterSilent = false; // a silent install starts runAfter too
    // The header.
    Layout layout = Layout::kRaw;
    uint32_t showMode = 0;
    bool caption = false, palette = false, noRamp = false, countWrites = false;
    uint32_t moreFlags = 0;
    int16_t ramp[GANTRY_RAMP_VALUES] = {kDefaultRamp[0], kDefaultRamp[1], kDefaultRamp[2],
                                        kDefaultRamp[3], kDefaultRamp[4], kDefaultRamp[5]};
    uint8_t extra[GANTRY_HEADER_EXTRA] = {};
    uint32_t slots[GANTRY_SIZE_SLOTS] = {}; // only 3..12 are taken from here
    bool sizeCheck = true;
    // The work.
    int level = kDefaultLevel;
    uint64_t volumeSize = 0; // 0: one file
    unsigned jobs = 0;       // 0: one per core
    bool verify = true;
    bool quiet = false;
    bool dryRun = false; // check and print the plan; write nothing
    bool help = false;
    // SOURCE_DATE_EPOCH, from the environment (never the command line or a
    // project file): file times later than it are recorded as it, so that
    // a fresh checkout builds the same bytes as the tree it came from.
    bool hasSourceDateEpoch = false;
    uint64_t sourceDateEpoch = 0; // seconds since 1970-01-01 UTC

    // The product: scope, registration and upgrade (install mode only).
    bool perUser = false;                        // --scope user
    std::string id, version, publisher;          // --id, --version, --publisher
    std::vector<ManifestRegistryValue> registry; // --registry, in order
    std::vector<std::string> pathEntries;        // --path-entry, in order
    bool allowDowngrade = false;                 // --allow-downgrade
    uint32_t minWindows = 0;                     // --min-windows, major * 100 + minor; 0 any
    std::string runAfterFolder;                  // --run-after-folder
    std::vector<ManifestShortcut> shortcuts;     // --shortcut, in order

    // The pages (install mode only).
    std::string license;  // --license: the licence file, read at the build
    std::string runLabel; // --run-label: the finish page's "Run <label>"

    // The setup's own resources (resource_options.cpp).
    std::string executionLevel; // --execution-level; empty: the scope's
    std::string copyright;      // --copyright: the version information's LegalCopyright
    std::string icon;           // --icon: an .ico file for the setup and its uninstaller

    bool installMode() const { return !installs.empty(); }
};

// The header's flags word.
uint32_t HeaderFlagsOf(const BuildOptions &options);

// The title and destination folder that install mode uses (the defaults: the
// output's name without extension, and C:\Program Files\<title>).
std::string EffectiveTitle(const BuildOptions &options);
std::string EffectiveDestination(const BuildOptions &options);

// A destination with each folder variable replaced by its typical value
// (format/folder_variables.h), for the length checks of the files under it.
std::string TypicalDestination(const std::string &destination);
// The uninstaller's or its record's name (any case), which a setup with an
// id writes itself into the destination folder.
bool IsUninstallerName(const std::string &path);
void ApplyProductOptions(const BuildOptions &options, Manifest *manifest);
// A warning for each --registry value that writes over one Windows itself
// keeps (PATH and the other environment values, the shell's own): the
// uninstall puts back the value as it was before the install, which loses
// whatever else changed it in between.
void RegistryWarnings(const BuildOptions &options, std::vector<std::string> *warnings);
// A warning for each shortcut target and for the run-after program (the
// command's first word) that names a file of the destination ($DEST\...)
// which is not among `installed` (the manifest paths of the files the
// setup installs): a link or command that would start nothing.
void TargetWarnings(const BuildOptions &options, const std::vector<std::string> &installed,
                    std::vector<std::string> *warnings);

// Reads the licence file `path` into the manifest's form (format/manifest.h):
// UTF-8 (a byte-order mark dropped), line ends CR LF, CR or LF made "\n",
// not empty, and within kLicenseMax shown. Fails with kExitIo and a message
// naming the file otherwise.
Status ReadLicense(const std::string &path, std::string *text);

// The execution level the setup's manifest requests: --execution-level, or
// requireAdministrator for a machine-wide install (it writes below Program
// Files and HKLM), asInvoker for a per-user one and for a setup without
// --install (its own library decides what it needs, and a prompt it does
// not need would put a per-user install into the administrator's profile).
std::string EffectiveExecutionLevel(const BuildOptions &options);

} // namespace pack

#endif // GANTRY_PACK_BUILD_BUILD_REQUEST_H
