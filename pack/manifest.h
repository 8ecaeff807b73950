// manifest.h: the install manifest, the first entry of a setup built with
// --install, read by the sample installer library.
//
//   gantry-manifest 1
//   title <product title>
//   destination <default destination folder>
//   run-after <command line>            optional; $DEST is the destination
//   run-after-silent 1                  optional: a silent run starts run-after too
//   header-length <n>
//   layout raw|zip
//   volume <k> <start>                  per volume k >= 2, start relative to B
//   file <offset> <stored> <size> <crc32> <destination path>
//
// B, the files base, is payloadBase + headerLength + sizeTable[1] +
// sizeTable[2]: the logical position of the first installed file's entry.
// Positions are relative to B because the manifest cannot hold its own
// compressed size. Lines end with "\n" (a "\r" before it is ignored), fields
// are separated by single spaces, the last field of title, destination,
// run-after and file takes the rest of the line; numbers are decimal 32-bit
// unsigned, CRCs 8 lowercase hex digits; unknown keys are ignored.
#ifndef GANTRY_PACK_MANIFEST_H
#define GANTRY_PACK_MANIFEST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pack {

constexpr const char *kManifestMagic = "gantry-manifest";
constexpr uint32_t kManifestVersion = 1;

struct ManifestVolume {
    uint32_t number; // k >= 2
    uint32_t start;  // relative to the files base
};

struct ManifestFile {
    uint32_t offset; // relative to the files base
    uint32_t stored; // the whole entry as stored
    uint32_t size;   // decoded size
    uint32_t crc;
    std::string destination;
};

struct Manifest {
    std::string title;
    std::string destination;
    bool hasRunAfter = false;
    std::string runAfter;
    bool runAfterSilent = false; // written only with run-after
    uint32_t headerLength = 0;
    bool zip = false;
    std::vector<ManifestVolume> volumes;
    std::vector<ManifestFile> files;
};

std::string WriteManifest(const Manifest &manifest);

// True when the decoded first entry begins with the manifest's first line
// ("gantry-manifest" and a space or line end): the first entry is meant as a
// manifest, and a parse failure is then an error of the setup.
bool LooksLikeManifest(const uint8_t *data, size_t size);

// Reads a manifest, checking everything the installer library relies on:
// the version, the order of the lines, volumes numbered 2, 3, ... with
// increasing starts, and destination paths (CheckManifestPath). On failure
// *error names the line.
bool ParseManifest(const std::string &text, Manifest *manifest, std::string *error);

// A file's destination: not empty, relative (no leading separator, no
// drive), no ".." component, no NUL, CR or LF. Empty *reason when valid.
bool CheckManifestPath(const std::string &path, std::string *reason);

// A text field (title, destination, run-after): no NUL, CR or LF.
bool IsSingleLine(const std::string &text);

} // namespace pack

#endif // GANTRY_PACK_MANIFEST_H
