// manifest.h: the install manifest, the first entry of a setup built by
// gantry-pack, as the sample installer library reads it.
//
// The text format (one record per line, "\n" ends a line, an optional "\r"
// before it is dropped, fields separated by single spaces):
//
//     gantry-manifest 1
//     title <product title>                     rest of the line
//     destination <default destination folder>  rest of the line
//     run-after <command line>                  optional; rest of the line
//     header-length <n>                         81..340
//     layout raw|zip
//     volume <k> <start>                        zero or more; k 2..99 and start increasing (the first may be 0)
//     file <offset> <stored> <size> <crc32> <destination path>   zero or more
//
// Known keys come in this order, each of the first five once; unknown keys
// are skipped anywhere after the first line. Positions (offset, start) are
// relative to the files base, the logical position of the first installed
// file's entry. This file is portable: no Windows header, so the host's unit
// tests run the same parser the library does.
#ifndef GANTRY_INSTALLER_MANIFEST_H
#define GANTRY_INSTALLER_MANIFEST_H

#include <stdint.h>

#include <string>
#include <vector>

// Bounds of the format's values. A path longer than the Windows path limit
// could never be created, so it is refused while reading.
constexpr uint32_t kManifestVersion = 1;
constexpr uint32_t kHeaderLengthMin = 81;   // a payload header that names no library
constexpr uint32_t kHeaderLengthMax = 340;  // 85 + a library name of 255 bytes
constexpr uint32_t kVolumeNumberMin = 2;    // volume 1 is the setup program itself
constexpr uint32_t kVolumeNumberMax = 99;   // volume files are named .w02 ... .w99
constexpr uint32_t kManifestPathMax = 259;  // MAX_PATH (260) less the terminating zero
constexpr uint32_t kManifestTitleMax = 255; // window captions are built from it
constexpr uint32_t kCrcHexDigits = 8;       // 32 bits, four bits a digit
static_assert(kCrcHexDigits * 4 == 32, "a CRC-32 is eight hex digits");
static_assert(kHeaderLengthMax == 85 + 255, "the longest payload header");

struct ManifestVolume {
    uint32_t number; // k >= 2
    uint32_t start;  // first logical position of the volume, relative to the files base
};

struct ManifestFile {
    uint32_t offset; // the entry's first byte, relative to the files base
    uint32_t stored; // the whole entry as stored (extractEntry's storedSize)
    uint32_t size;   // decoded size
    uint32_t crc;    // CRC-32 of the decoded bytes
    std::string path; // relative to the destination folder, "\" or "/" separated
};

struct Manifest {
    std::string title;
    std::string destination;
    bool hasRunAfter = false;
    std::string runAfter;          // may contain $DEST
    uint32_t headerLength = 0;
    bool zipLayout = false;        // false: raw entries (CRC trailer), true: ZIP local headers
    std::vector<ManifestVolume> volumes;
    std::vector<ManifestFile> files;
};

// Results of ParseManifest, one reason each.
enum ManifestResult : int32_t {
    kManifestOk = 0,
    kManifestEmpty,         // no data at all
    kManifestBadSignature,  // the first line is not "gantry-manifest <n>"
    kManifestBadVersion,    // a version other than kManifestVersion
    kManifestBadCharacter,  // a NUL byte, or a CR that does not end a line
    kManifestBadField,      // a field missing, empty, extra, or not of its form
    kManifestBadNumber,     // not a decimal 32-bit number, or out of range
    kManifestBadCrc,        // not eight lowercase hex digits
    kManifestBadPath,       // absolute, with a drive, "..", an empty or unusable component
    kManifestBadOrder,      // a key out of order or repeated
    kManifestMissingKey,    // title, destination, header-length or layout absent
    kManifestTooLong,       // a title or path longer than its bound
};

// Reads `size` bytes at `data` (not zero-terminated; nothing beyond them is
// read). On kManifestOk, *out holds the manifest; otherwise *out holds what
// was read before the fault, not to be used, and *line (when not null) is
// the 1-based line at fault (0 when the fault is the data as a whole, such
// as a key missing at the end).
ManifestResult ParseManifest(const uint8_t *data, uint32_t size, Manifest *out, uint32_t *line);

// A short English description of a result, for messages.
const char *ManifestResultText(ManifestResult result);

// True when `path` is acceptable as a file's destination path: not empty, at
// most kManifestPathMax bytes, not absolute, no drive or stream (":"), and
// each "\" or "/" separated component non-empty, without characters Windows
// refuses in names, not ending with "." or " " (which Windows strips, so
// ".." and ". ." would climb out of the folder), and not a device name.
bool IsSafeRelativePath(const std::string &path);

#endif // GANTRY_INSTALLER_MANIFEST_H
