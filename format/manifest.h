// manifest.h: the install manifest, the first entry of a setup built by
// gantry-pack with --install: the one writer (gantry-pack) and the one
// reader (gantry-pack's inspect and verify, and the standard installer
// library at install time).
//
// The text format (one record per line, "\n" ends a line, an optional "\r"
// before it is dropped, fields separated by single spaces):
//
//     gantry-manifest 1
//     title <product title>                     rest of the line, 1..255 bytes
//     destination <default destination folder>  rest of the line, 1..259 bytes
//     run-after <command line>                  optional; rest of the line; $DEST is the destination
//     run-after-silent 1                        optional: start it in a silent run too
//     header-length <n>                         81..340, the payload header's length
//     layout raw|zip
//     volume <k> <start>                        zero or more; k 2..99 and start increasing (the first may be 0)
//     file <offset> <stored> <size> <crc32> <destination path>   zero or more
//     folder <destination path>                 zero or more; a folder to create, empty or not
//
// File times, each on the line after the file line it describes:
//
//     file-time <ticks>                         optional; the file's modification time
//
// The product block, each key at most once and anywhere after the first
// line (the writer puts them last):
//
//     scope machine|user                        optional; machine when absent
//     id <product id>                           optional; 1..64 of A-Z a-z 0-9 . _ - { }
//     version <text>                            optional; 1..64 bytes, needs id
//     publisher <text>                          optional; 1..255 bytes, needs id
//     allow-downgrade 1                         optional: may replace a later version
//     min-windows <major>.<minor>               optional; the oldest Windows it installs on
//     run-after-folder <folder>                 optional; run-after's working folder (default
//                                               the destination), needs run-after
//     path-entry <folder>                       zero or more; a folder appended to the PATH
//                                               list of the scope's environment, needs id
//
// Registry values, each three lines in this order, anywhere after the
// first line (the writer puts them after the product block):
//
//     registry string|expand|dword <key>        the key below HKLM (scope machine) or HKCU (user)
//     registry-name <name>                      the value's name, rest of the line
//     registry-data <data>                      rest of the line; a dword's is decimal
//
// Shortcuts, each a "shortcut" line, its target, and the optional lines
// after it in this order, anywhere after the first line (the writer puts
// them after the registry values):
//
//     shortcut <link>                           $STARTMENU\... or $DESKTOP\..., ending in .lnk
//     shortcut-target <target>                  rest of the line; the program the link starts
//     shortcut-arguments <text>                 optional; rest of the line
//     shortcut-working-folder <folder>          optional; rest of the line
//     shortcut-icon <index> <path>              optional; the icon's file and its index in it
//     shortcut-description <text>               optional; rest of the line
// The pages block, anywhere after the first line (the writer puts it
// last):
//
//     license <line of text>                    zero or more: the licence, one line each, in order;
//                                               a bare "license" is an empty line
//     run-label <text>                          optional; 1..64 bytes, needs run-after
//
// With an id the install is registered (Add/Remove Programs, under that
// name), writes an uninstaller, and replaces an earlier install of the same
// id. The destination may hold the folder variables of folder_variables.h.
//
// Known keys come in this order, each of the first six once; unknown keys
// are skipped anywhere after the first line, and so are blank lines; the
// last line may lack its "\n". Numbers are decimal 32-bit unsigned, CRCs
// eight lowercase hex digits. Positions (offset, start) are relative to the
// files base B = payloadBase + headerLength + sizeTable[1] + sizeTable[2],
// the logical position of the first installed file's entry (a manifest
// cannot hold its own compressed size). Destination paths follow the rule
// of install_path.h, each path alone and the paths together. Several file
// lines may name the same entry (one offset): identical files are stored
// once; offsets need not increase.
//
// Lines and fields are cut as line_reader.h says. The code reads and
// writes the format one block at a time, in format/manifest/ (blocks.h
// there names the blocks and holds the ordering rules' terms).
//
// Portable and without exceptions: no Windows header, so the host's tests
// and gantry-pack run the same reader the library does; not part of the stub.
#ifndef GANTRY_FORMAT_MANIFEST_H
#define GANTRY_FORMAT_MANIFEST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "format/folder_variables.h"
#include "format/install_path.h"
#include "format/payload_layout.h"

// Bounds of the format's values.
#define GANTRY_MANIFEST_MAGIC "gantry-manifest"
constexpr uint32_t kManifestVersion = 1;
constexpr uint32_t kHeaderLengthMin = kHeaderFixedLength;     // a payload header that names no library
constexpr uint32_t kHeaderLengthMax = kMaxHeaderLength;       // 85 + a library name of 255 bytes
constexpr uint32_t kVolumeNumberMin = 2;                      // volume 1 is the setup program itself
constexpr uint32_t kVolumeNumberMax = 99;                     // volume files are named .w02 ... .w99
constexpr uint32_t kManifestPathMax = kInstallPathMax;        // a file's path (install_path.h)
constexpr uint32_t kManifestDestinationMax = kWindowsPathMax; // MAX_PATH (260) less the terminating zero
constexpr uint32_t kManifestTitleMax = 255;                   // window captions are built from it
constexpr uint32_t kCrcHexDigits = 8;                         // 32 bits, four bits a digit
constexpr const char *kRunAfterSilentKey = "run-after-silent";
constexpr const char *kRunAfterSilentValue = "1"; // the key's only value
static_assert(kCrcHexDigits * 4 == 32, "a CRC-32 is eight hex digits");
static_assert(kHeaderLengthMin == 81 && kHeaderLengthMax == 340, "the payload header's lengths");

struct ManifestVolume {
    uint32_t number; // k >= 2
    uint32_t start;  // first logical position of the volume, relative to the files base
};

struct ManifestFile {
    uint32_t offset;       // the entry's first byte, relative to the files base
    uint32_t stored;       // the whole entry as stored (extractEntry's storedSize)
    uint32_t size;         // decoded size
    uint32_t crc;          // CRC-32 of the decoded bytes
    std::string path;      // relative to the destination folder, "\" or "/" separated
    uint64_t modified = 0; // the source's modification time (see below); 0: none, the install's own
};

// File times. A "file-time" line gives the modification time of the file
// line just before it: decimal 100-nanosecond ticks since 1601-01-01 UTC,
// the count of Windows' FILETIME, which the installer sets as it is. The
// line comes right after its file line (only unknown or blank lines
// between), at most once a file; a manifest without them installs with the
// install's own times, and a reader that predates them skips them as
// unknown keys. SetFileTime takes at most kFileTimeMax.
constexpr const char *kFileTimeKey = "file-time";
constexpr uint64_t kFileTimeMax = 0x7FFFFFFFFFFFFFFFull;    // FILETIME's high bit must be clear
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull; // 1970-01-01 as FILETIME ticks
static_assert(kUnixEpochTicks == 11644473600ull * 10000000ull, "369 years of 100-ns ticks to 1970");

// Folders. A folder line names a folder the installation creates even when
// no file lies in it (an empty folder of the product's tree); it comes after
// every file line, so a reader that predates it skips it as an unknown key.
// Its path obeys the file rule (install_path.h) and, as a folder, must also
// leave room for a name inside it: at most kManifestFolderMax bytes.
constexpr const char *kFolderKey = "folder";
constexpr uint32_t kManifestFolderMax = kWindowsFolderMax - kShortestDestination;
static_assert(kManifestFolderMax == 244, "a folder under C:\\ within CreateDirectory's limit");

// A registry value the install writes (under HKLM, or HKCU for scope user)
// and its uninstaller removes. A key is 1..kRegistryKeyMax bytes of
// "\"-separated names, none empty; a name 1..kRegistryNameMax bytes; the
// data of a string at most kRegistryDataMax bytes, and may hold the folder
// variables ($DEST among them), expanded at install.
enum RegistryType : uint32_t { kRegistryString = 0, kRegistryExpand, kRegistryDword };
struct ManifestRegistryValue {
    RegistryType type;
    std::string key;
    std::string name;
    std::string data; // a dword's as decimal text
};
constexpr uint32_t kRegistryKeyMax = 255; // the registry's own limit for a key name
constexpr uint32_t kRegistryNameMax = 255;
constexpr uint32_t kRegistryDataMax = 1024;
constexpr const char *kRegistryKey = "registry";
constexpr const char *kRegistryNameKey = "registry-name";
constexpr const char *kRegistryDataKey = "registry-data";
// The type's word in the manifest ("string", "expand", "dword").
const char *RegistryTypeName(RegistryType type);
// A registry key below a root as the manifest allows it.
bool IsRegistryKeyPath(const std::string &key);

// A shortcut (a shell link, .lnk) the install creates and its uninstaller
// removes. Its link is "$STARTMENU\" or "$DESKTOP\" (the common folder for
// scope machine, the user's for scope user) and a path below it that obeys
// the file rule of install_path.h, holds no further folder variable and
// ends in ".lnk" (any case); no two links of a manifest name the same file.
// The target, arguments, working folder, icon path and description may hold
// folder variables ($DEST among them), expanded at install; each must then
// fit its bound below. Empty optional texts are absent.
struct ManifestShortcut {
    std::string link;
    std::string target;
    std::string arguments;     // may be empty
    std::string workingFolder; // may be empty: the shell's default
    std::string iconPath;      // may be empty: the target's own icon
    uint32_t iconIndex = 0;    // the icon's index in iconPath
    std::string description;   // may be empty
};
constexpr uint32_t kShortcutPathMax = kWindowsPathMax; // link, target, folder, icon: MAX_PATH less the zero
constexpr uint32_t kShortcutArgumentsMax = 1023;       // INFOTIPSIZE (1024) less the zero
constexpr uint32_t kShortcutDescriptionMax = kWindowsPathMax; // the shell keeps MAX_PATH of it
constexpr uint32_t kShortcutIconIndexMax = 0x7FFFFFFF;        // SetIconLocation takes an int
constexpr const char *kShortcutKey = "shortcut";
constexpr const char *kShortcutTargetKey = "shortcut-target";
constexpr const char *kShortcutArgumentsKey = "shortcut-arguments";
constexpr const char *kShortcutWorkingFolderKey = "shortcut-working-folder";
constexpr const char *kShortcutIconKey = "shortcut-icon";
constexpr const char *kShortcutDescriptionKey = "shortcut-description";
constexpr const char *kShortcutExtension = ".lnk";
// True when `path` ends in kShortcutExtension, in any case.
bool HasShortcutExtension(const std::string &path);

// Why a shortcut's link is refused; one reason each.
enum LinkFault : int32_t {
    kLinkOk = 0,
    kLinkNoBase,   // does not begin with $STARTMENU\ or $DESKTOP\ and a path
    kLinkVariable, // the path below the base holds a folder variable
    kLinkNotLnk,   // does not end in .lnk
    kLinkPath,     // the path below the base breaks the file rule (*pathFault)
    kLinkTooLong,  // longer than kShortcutPathMax bytes
};
// The rule for one link. On kLinkOk *base is $STARTMENU or $DESKTOP and
// *below the path after its separator (either may be null).
LinkFault CheckShortcutLink(const std::string &link, PathFault *pathFault = nullptr,
                            FolderVariable *base = nullptr, std::string *below = nullptr);
// A short English description of a fault, for messages.
const char *LinkFaultText(LinkFault fault);

struct Manifest {
    std::string title;
    std::string destination;
    bool hasRunAfter = false;
    std::string runAfter;        // may contain folder variables, $DEST among them
    bool runAfterSilent = false; // a silent run starts run-after too (else only interactive)
    std::string runAfterFolder;  // run-after's working folder, folder variables allowed; empty: $DEST
    uint32_t headerLength = 0;
    bool zipLayout = false; // false: raw entries (CRC trailer), true: ZIP local headers
    std::vector<ManifestVolume> volumes;
    std::vector<ManifestFile> files;
    std::vector<std::string> folders; // folder lines, in order

    // ---- The product block: scope, registration and upgrade --------------
    bool perUser = false;  // scope user: the user's folders and HKCU; else the machine's and HKLM
    std::string id;        // empty: no registration, no uninstaller
    std::string version;   // DisplayVersion; may be empty
    std::string publisher; // Publisher; may be empty
    // Folders (folder variables, $DEST among them, expanded at install)
    // appended once each to the environment's PATH list (the machine's, or
    // the user's for scope user) and removed alone by the uninstaller.
    std::vector<std::string> pathEntries;
    bool allowDowngrade = false; // may replace an install whose registered version is later
    uint32_t minWindows = 0;     // major * 100 + minor (601: Windows 7); 0 any

    // ---- Registry values ------------------------------------------------
    std::vector<ManifestRegistryValue> registry;

    // ---- The pages block --------------------------------------------------
    std::string license;  // the licence's text, "\n" between lines; empty: no licence page
    std::string runLabel; // the finish page's "Run <label>"; empty: named from run-after
    // ---- Shortcuts ------------------------------------------------------
    std::vector<ManifestShortcut> shortcuts;
};

// The pages block. The licence is the text of the license lines joined by
// "\n" (so that a text ending in a line break ends with an empty line); the
// installer shows it with CR LF line ends in an edit box, which Windows 9x
// limits to 64 KB: the text counted that way (its bytes and one more for
// each "\n") is at most kLicenseMax. It is UTF-8 without NUL or CR. The run
// label names the program run-after starts, for the finish page's check
// box; a reader that predates the block skips both keys as unknown.
constexpr const char *kLicenseKey = "license";
constexpr const char *kRunLabelKey = "run-label";
constexpr uint32_t kLicenseMax = 0xF000; // 60 KiB: below 9x's 64 KB edit box, with room to spare
constexpr uint32_t kRunLabelMax = 64;    // a check box's one line
static_assert(kLicenseMax < 0x10000, "the licence fits a Windows 9x edit box");
// The licence's size as shown: its bytes, each "\n" as CR LF.
uint32_t LicenseShownSize(const std::string &license);
// The name the finish page gives the run-after program: the run label when
// there is one; else the file name of the command's first word (quoted or
// not, after its last "\" or "/"), less an extension .exe, .com, .bat or
// .cmd; else, when that leaves nothing, the title. Empty without run-after.
std::string EffectiveRunLabel(const Manifest &manifest);

// Bounds of the product block.
constexpr uint32_t kProductIdMax = 64; // a registry key name of its own, kept short
constexpr uint32_t kProductVersionMax = 64;
constexpr uint32_t kProductPublisherMax = 255;
constexpr const char *kPathEntryKey = "path-entry";
constexpr const char *kAllowDowngradeKey = "allow-downgrade"; // its one value is "1"
constexpr const char *kMinWindowsKey = "min-windows";
constexpr uint32_t kMinorVersionMax = 99; // a minor version fits the two decimal digits it is given
// "<major>.<minor>" (each 0..99, not both 0) as major * 100 + minor; false
// when the text is not of that form.
bool ParseWindowsVersion(const std::string &text, uint32_t *version);
// The version's text, "6.1" for 601.
std::string WindowsVersionText(uint32_t version);
// Versions as a setup compares them, part by part from the left, the
// separators . - _ + and space between parts: a run of digits is a number, any other
// run text (ASCII letters folded); a number is above text, and a missing
// part is the number 0. So "1.10" > "1.9", "2.0" == "2.0.0", "1.0" >
// "1.0-beta" > "1.0-alpha". Negative, zero or positive as a is below, equal
// to or above b.
int CompareVersions(const std::string &a, const std::string &b);
constexpr uint32_t kPathEntryMax = kWindowsPathMax; // a folder path: MAX_PATH less the zero
// A PATH entry as the manifest allows it: 1..kPathEntryMax bytes of UTF-8
// on one line, without the list's separator ";" or a quote.
bool IsPathEntry(const std::string &entry);
constexpr const char *kScopeMachine = "machine";
constexpr const char *kScopeUser = "user";
// What an install with an id writes into its destination besides the
// manifest's files: the uninstaller and the record of the install beside
// it. Such a manifest may not name either at the top of the destination.
constexpr const char *kUninstallerName = "uninstall.exe";
constexpr const char *kRecordName = "uninstall.dat";

// A product id: 1..kProductIdMax of A-Z a-z 0-9 . _ - { } (a GUID in braces
// fits), so that it names one registry key and nothing else.
bool IsProductId(const std::string &id);

// Results of ParseManifest, one reason each.
enum ManifestResult : int32_t {
    kManifestOk = 0,
    kManifestEmpty,        // no data at all
    kManifestBadSignature, // the first line is not "gantry-manifest <n>"
    kManifestBadVersion,   // a version other than kManifestVersion
    kManifestBadCharacter, // a NUL byte, or a CR that does not end a line
    kManifestBadField,     // a field missing, empty, extra, or not of its form
    kManifestBadNumber,    // not a decimal 32-bit number, or out of range
    kManifestBadCrc,       // not eight lowercase hex digits
    kManifestBadPath,      // a file's path breaks the rule of install_path.h
    kManifestBadOrder,     // a key out of order or repeated
    kManifestMissingKey,   // title, destination, header-length or layout absent
    kManifestTooLong,      // a title, path or licence longer than its bound
    kManifestNotUtf8,      // a title, destination, command or product text is not valid UTF-8
};

// Reads `size` bytes at `data` (not zero-terminated; nothing beyond them is
// read). On kManifestOk, *out holds the manifest; otherwise *out holds what
// was read before the fault, not to be used, and *line (when not null) is
// the 1-based line at fault (0 when the fault is the data as a whole, such
// as a key missing at the end). For kManifestBadPath and a path that is too
// long, *pathFault (when not null) gives the path rule's reason.
ManifestResult ParseManifest(const uint8_t *data, uint32_t size, Manifest *out, uint32_t *line,
                             PathFault *pathFault = nullptr);

// A short English description of a result, for messages.
const char *ManifestResultText(ManifestResult result);

// ParseManifest over a whole text, for tools: false with *error saying
// where and why ("manifest line 7: a file's destination path is not one
// Windows can install to: a component of the path is a Windows device name
// ...").
bool ReadManifestText(const std::string &text, Manifest *out, std::string *error);

// The manifest's text. The caller has checked every field as the reader
// does (CheckInstallPath and InstallPathSet for the paths, IsSingleLine and
// the bounds for the rest), so that what is written reads back the same.
std::string WriteManifest(const Manifest &manifest);

// True when the decoded first entry begins with the manifest's first line
// ("gantry-manifest" and a space or line end): the first entry is meant as a
// manifest, and a parse failure is then an error of the setup.
bool LooksLikeManifest(const uint8_t *data, size_t size);

// A text field (title, destination, run-after): no NUL, CR or LF.
bool IsSingleLine(const std::string &text);

#endif // GANTRY_FORMAT_MANIFEST_H
