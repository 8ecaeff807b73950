// engine_bridge.cpp: driving the engine from the tool.
//
// The engine writes through installContext.writeHook; here that is ToolWriteHook,
// which hands the bytes to the current sink. Volumes are opened through the
// platform layer (PlatFileOpen), as the launcher and the installer library
// open them, and kept open for the call.
#include "pack/read/engine_bridge.h"

#include <libdeflate.h>

#include <cstdio>
#include <vector>

#include "context/context.h"
#include "format/entry_layout.h"
#include "inflate/decoder_state.h"
#include "inflate/extract_entry.h"
#include "inflate/output.h"
#include "pack/common/payload_format.h"
#include "platform/constants.h"

namespace pack {

namespace {

// The state of the one running call, for the hooks.
struct Current {
    const ByteSink *sink = nullptr;
    uint64_t decodedSize = 0;
    uint32_t decodedCrc = 0;
    uint32_t blocks = 0; // progress calls: one before every block
    const ArchiveSet *archive = nullptr;
    // The entry being extracted from the volume set, for the VolumeHook.
    uint64_t entryPosition = 0;
    uint32_t entryStored = 0;
    bool zip = false;
    bool headerPending = false;   // ZIP: the first request comes before the local header
    std::vector<int32_t> handles; // per volume, -1 until opened
    std::string failure;          // a volume that could not be opened
};
Current current;

int32_t GANTRY_CALL ToolWriteHook(int32_t, const void *buffer, int32_t count) {
    if (count < 0) return -1;
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    current.decodedSize += static_cast<uint32_t>(count);
    current.decodedCrc =
        static_cast<uint32_t>(libdeflate_crc32(current.decodedCrc, bytes, static_cast<size_t>(count)));
    if (current.sink && !(*current.sink)(bytes, static_cast<size_t>(count))) return -1;
    return count;
}

void GANTRY_CALL ToolProgressHook(int32_t) { ++current.blocks; }

// Opens the volume that holds the next byte and describes it, as the standard
// installer library's hook does. The engine counts only Deflate data bytes in
// readPosition, so in the ZIP layout its count lags behind the stream by the
// local header; like the library, the hook takes the true position from
// `remaining` (the entry's data bytes not yet read) and puts it into
// readPosition. Volume files stay open until the call ends.
int32_t GANTRY_CALL ToolVolumeHook(int32_t remaining, int32_t) {
    const ArchiveSet &archive = *current.archive;
    uint64_t position = current.entryPosition;
    if (!current.headerPending) {
        uint64_t dataEnd = current.entryPosition + current.entryStored - (current.zip ? 0 : kRawTrailerBytes);
        uint64_t left = remaining > 0 ? static_cast<uint64_t>(remaining) : 0;
        position = left < dataEnd - current.entryPosition ? dataEnd - left : current.entryPosition;
    }
    current.headerPending = false;
    size_t index = VolumeIndexOf(archive, position);
    if (current.handles[index] < 0) {
        current.handles[index] = PlatFileOpen(archive.volumes[index].path.c_str(), OF_READ);
        if (current.handles[index] < 0) {
            current.failure = archive.volumes[index].path + ": cannot be opened";
            return 1;
        }
    }
    installContext.archiveFile = current.handles[index];
    installContext.volumeBase = static_cast<int32_t>(archive.volumes[index].start);
    installContext.readPosition = static_cast<int32_t>(position);
    return 0;
}

void EnsureWorkBuffers() {
    static bool allocated = false;
    if (!allocated) {
        AllocWorkBuffers();
        allocated = true;
    }
}

// Everything ExtractEntry and the decoder read from the shared record.
void PrepareContext(Layout layout, const ByteSink &sink) {
    EnsureWorkBuffers();
    current = Current();
    current.sink = &sink;
    installContext.headerFlags = layout == Layout::kZip ? GANTRY_FLAG_ZIP : 0;
    installContext.memoryTarget = nullptr;
    installContext.writeHook = ToolWriteHook;
    installContext.progressHook = ToolProgressHook;
    installContext.errorCode = GANTRY_ERROR_NONE;
    installContext.abortRequested = 0;
    installContext.bytesWritten = 0;
    installContext.readPosition = 0;
    installContext.volumeBase = 0;
    installContext.archiveFile = -1;
    decoderState.memoryLimit = nullptr;
    volumeHook = nullptr;
}

std::string Hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Fills the outcome from the engine's state after a call.
void Conclude(EngineOutcome *outcome, int32_t result, bool crcKnown, uint32_t storedCrc) {
    outcome->result = result;
    outcome->errorCode = installContext.errorCode;
    outcome->aborted = installContext.abortRequested != 0;
    outcome->crcKnown = crcKnown;
    outcome->storedCrc = storedCrc;
    outcome->decodedCrc = current.decodedCrc;
    outcome->decodedSize = current.decodedSize;
    if (!current.failure.empty())
        outcome->message = current.failure;
    else if (outcome->errorCode == GANTRY_ERROR_WRITE)
        outcome->message = "the decoded bytes could not be written";
    else if (result != 0 || outcome->errorCode != GANTRY_ERROR_NONE || outcome->aborted) {
        if (result == 0 && crcKnown)
            outcome->message = "CRC-32 mismatch: the entry carries " + Hex(storedCrc) +
                               ", its data decodes to " + Hex(current.decodedCrc);
        else
            outcome->message =
                "the Deflate data does not decode (decoder result " + std::to_string(result) + ")";
    } else if (crcKnown && storedCrc != current.decodedCrc) {
        // The engine compares its own CRC-32; this one is computed apart.
        outcome->message = "CRC-32 mismatch: the entry carries " + Hex(storedCrc) +
                           ", the decoded bytes have " + Hex(current.decodedCrc);
    }
}

// After ExtractEntry: crcOut was written when the call got through its block
// loop, which is when at least one block ran and nothing failed.
void ConcludeEntry(EngineOutcome *outcome, int32_t result, uint32_t crc) {
    bool reachedEnd = result == 0 && current.blocks > 0 && current.failure.empty();
    Conclude(outcome, result, reachedEnd && installContext.errorCode != GANTRY_ERROR_WRITE, crc);
    if (outcome->ok() && !reachedEnd) outcome->message = "the entry holds no Deflate data";
}

} // namespace

EngineOutcome ExtractFromArchive(const ArchiveSet &archive, uint64_t position, uint32_t storedSize,
                                 Layout layout, const ByteSink &sink) {
    EngineOutcome outcome;
    uint32_t framing = layout == Layout::kZip ? kZipHeaderBytes : kRawTrailerBytes;
    if (storedSize <= framing) {
        outcome.message = "the entry holds no Deflate data (stored size " + std::to_string(storedSize) + ")";
        return outcome;
    }
    if (position + storedSize > archive.total) {
        outcome.message = "the entry runs past the end of the archive";
        return outcome;
    }
    if (position + storedSize > kMaxArchiveLength) {
        outcome.message = "the entry lies beyond 2 GB, where the launcher cannot read";
        return outcome;
    }
    PrepareContext(layout, sink);
    current.archive = &archive;
    current.handles.assign(archive.volumes.size(), -1);
    current.entryPosition = position;
    current.entryStored = storedSize;
    current.zip = layout == Layout::kZip;
    current.headerPending = current.zip;
    volumeHook = ToolVolumeHook;
    installContext.readPosition = static_cast<int32_t>(position);
    uint32_t crc = 0;
    int32_t result = ExtractEntry(kVolumeSetSource, 0, storedSize, &crc);
    ConcludeEntry(&outcome, result, crc);
    for (int32_t handle : current.handles)
        if (handle >= 0) PlatFileClose(handle);
    volumeHook = nullptr;
    return outcome;
}

EngineOutcome ExtractFromFile(const std::string &path, Layout layout, const ByteSink &sink) {
    EngineOutcome outcome;
    uint64_t size;
    Status status = FileSize(path, &size);
    if (!status.ok()) {
        outcome.opened = false;
        outcome.message = status.message;
        return outcome;
    }
    uint32_t framing = layout == Layout::kZip ? kZipHeaderBytes : kRawTrailerBytes;
    if (size <= framing) {
        outcome.message = "the entry holds no Deflate data (" + std::to_string(size) + " bytes)";
        return outcome;
    }
    if (size > kMaxArchiveLength) {
        outcome.message = "larger than the 2 GB - 1 bytes an entry can have";
        return outcome;
    }
    PrepareContext(layout, sink);
    int32_t handle = PlatFileOpen(path.c_str(), OF_READ);
    if (handle < 0) {
        outcome.opened = false;
        outcome.message = path + ": cannot be opened";
        return outcome;
    }
    uint32_t crc = 0;
    int32_t result = ExtractEntry(handle, 0, static_cast<uint32_t>(size), &crc);
    ConcludeEntry(&outcome, result, crc);
    PlatFileClose(handle);
    return outcome;
}

EngineOutcome InflateBareFile(const std::string &path, const ByteSink &sink) {
    EngineOutcome outcome;
    uint64_t size;
    Status status = FileSize(path, &size);
    if (!status.ok()) {
        outcome.opened = false;
        outcome.message = status.message;
        return outcome;
    }
    if (size > kMaxArchiveLength) {
        outcome.message = "larger than the 2 GB - 1 bytes the decoder can count";
        return outcome;
    }
    PrepareContext(Layout::kRaw, sink);
    int32_t handle = PlatFileOpen(path.c_str(), OF_READ);
    if (handle < 0) {
        outcome.opened = false;
        outcome.message = path + ": cannot be opened";
        return outcome;
    }
    // The data part of ExtractEntry, with the whole file as data.
    decoderState.inputRemaining = static_cast<int32_t>(size);
    const int32_t result = InflateEntryData(handle, 0);
    Conclude(&outcome, result, false, 0);
    if (outcome.ok() && decoderState.entryCrc != current.decodedCrc)
        outcome.message = "the engine's CRC-32 " + Hex(decoderState.entryCrc) +
                          " differs from the output's " + Hex(current.decodedCrc);
    PlatFileClose(handle);
    return outcome;
}

} // namespace pack
