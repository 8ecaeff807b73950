// engine_bridge.h: decoding entries with the launcher's own engine
// (ExtractEntry, and InflateBlock for bare Deflate streams), on the host
// platform's real files.
//
// The engine keeps its state in process-wide globals (installContext,
// decoderState, volumeHook), so these functions are not reentrant and must be
// called from one thread; the sink must not call back into them.
#ifndef GANTRY_PACK_READ_ENGINE_BRIDGE_H
#define GANTRY_PACK_READ_ENGINE_BRIDGE_H

#include <cstdint>
#include <functional>
#include <string>

#include "pack/common/layout.h"
#include "pack/read/archive_reader.h"

namespace pack {

// Receives the decoded bytes, in pieces of at most 32768; false is a failed
// write (the engine then stops with errorCode 1).
using ByteSink = std::function<bool(const uint8_t *data, size_t size)>;

struct EngineOutcome {
    bool opened = true;    // false: a file could not be opened (message says which)
    int32_t result = 0;    // ExtractEntry's or InflateBlock's result
    uint8_t errorCode = 0; // installContext.errorCode after the call
    bool aborted = false;  // installContext.abortRequested after the call
    bool crcKnown = false; // storedCrc holds the CRC-32 the entry carries
    uint32_t storedCrc = 0;
    uint32_t decodedCrc = 0; // CRC-32 of the bytes the sink received
    uint64_t decodedSize = 0;
    std::string message; // why it failed, empty when ok

    // Decoded to the end, nothing failed, and (when the entry carries one)
    // the CRC-32 matched.
    bool ok() const { return message.empty(); }
};

// The entry of storedSize bytes at a logical position of the volume set, as
// an installer library extracts it: source -1 at readPosition, with a
// VolumeHook that opens the volume holding readPosition.
EngineOutcome ExtractFromArchive(const ArchiveSet &archive, uint64_t position, uint32_t storedSize,
                                 Layout layout, const ByteSink &sink);

// A file that holds one entry in the given layout, from its first byte, read
// through a file handle as the launcher reads its own entries.
EngineOutcome ExtractFromFile(const std::string &path, Layout layout, const ByteSink &sink);

// A file that holds a bare raw Deflate stream: no header, no trailer, so no
// CRC-32 to compare. Driven block by block through InflateBlock with the
// decoder prepared exactly as ExtractEntry prepares it; decodedCrc is the
// CRC-32 of the output.
EngineOutcome InflateBareFile(const std::string &path, const ByteSink &sink);

} // namespace pack

#endif // GANTRY_PACK_READ_ENGINE_BRIDGE_H
