// payload_walker.h: finding every entry of a setup program and checking the
// payload's framing, as the launcher and the installer library would read it.
//
// The entries, in order: the first entry, the library entry (when the header
// names no installed library), then, when the first entry is an install
// manifest, the files it lists, and after those any further entries back to
// back until the end of the logical stream (their extent is found from their
// ZIP headers, or for raw entries from where their Deflate stream ends).
#ifndef GANTRY_PACK_READ_PAYLOAD_WALKER_H
#define GANTRY_PACK_READ_PAYLOAD_WALKER_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "pack/common/layout.h"
#include "pack/common/pack_exit_codes.h"
#include "pack/common/payload_format.h"
#include "pack/read/archive_reader.h"
#include "pack/read/engine_bridge.h"
#include "pack/read/signature.h"
#include "pack/resources/setup_resources.h"

namespace pack {

enum class EntryRole { kFirst, kLibrary, kInstalled, kExtra };
const char *RoleName(EntryRole role); // "first", "library", "file", "entry"

struct EntryInfo {
    int number = 0; // 1-based, the number `extract --entry` takes
    EntryRole role = EntryRole::kExtra;
    uint64_t position = 0;     // logical position of its first byte
    uint32_t stored = 0;       // the whole entry as stored
    uint64_t dataPosition = 0; // its Deflate data
    uint32_t dataSize = 0;
    int volume = 1;           // the volume of its first byte
    std::string destination;  // installed files: the manifest's path
    bool hasExpected = false; // the manifest gives size and CRC-32
    uint32_t expectedSize = 0;
    uint32_t expectedCrc = 0;
    bool hasTrailerCrc = false; // raw layout: the CRC-32 behind the data
    uint32_t trailerCrc = 0;
    // ZIP layout: the local header's fields.
    bool zip = false;
    std::string zipName;
    uint16_t zipMethod = 0;
    uint32_t zipCrc = 0, zipCompressed = 0, zipUncompressed = 0;
    // Checks; an entry with problems fails the inspection.
    bool verified = false; // decoded through the engine
    EngineOutcome outcome;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    bool ok() const { return problems.empty() && (!verified || outcome.ok()); }
};

// The most of the first entry that is kept (firstData), and so the largest
// install manifest that is read: 16 MiB, over 50,000 files even at the
// longest lines (a path of 259 characters). A first entry may decode to
// more; it is then verified with the rest discarded, but not read as a
// manifest.
constexpr size_t kMaxManifestBytes = size_t{16} << 20;

struct PayloadView {
    std::string path;
    ArchiveSet archive;
    uint32_t payloadBase = 0;
    bool baseFromRecord = true; // false: given with --offset
    bool headerRead = false;
    HeaderFields header;
    uint32_t headerLength = 0;
    Layout layout = Layout::kRaw;
    bool hasManifest = false;
    Manifest manifest;
    SignatureInfo signature;        // a certificate table behind the built setup
    bool resourcesRead = false;     // the launcher part is a PE32 image with resources
    ResourceSummary resources;      // its manifest, version information and icon
    uint64_t filesBase = 0;         // B of the manifest
    std::vector<uint8_t> firstData; // the decoded first entry, at most kMaxManifestBytes of it
    std::vector<EntryInfo> entries;
    std::vector<std::string> problems; // failures not tied to one entry
    std::vector<std::string> notes;    // remarks that are not failures
};

struct WalkOptions {
    bool hasOffset = false; // use offset instead of the payload-offset record
    uint32_t offset = 0;
    bool verify = true; // decode every entry through the engine (the first always is)
};

// kExitIo only when a file cannot be read; everything wrong with the setup
// itself is recorded in the view's and the entries' problems.
Status WalkPayload(const std::string &setupPath, const WalkOptions &options, PayloadView *view);

// No problems anywhere, every verified entry decoded and matched.
bool PayloadOk(const PayloadView &view);

} // namespace pack

#endif // GANTRY_PACK_READ_PAYLOAD_WALKER_H
