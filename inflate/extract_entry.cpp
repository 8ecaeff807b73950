// extract_entry.cpp: the extract-entry service, the launcher's and the
// installer library's way to decode one entry of the archive.
//
// An entry is raw Deflate data in one of two layouts, chosen for the whole
// payload by headerFlags bit 8:
//
//   raw:  [ Deflate data: storedSize - 4 ][ CRC-32 of the output: 4 ]
//   ZIP:  [ local file header: 30 ][ name: n ][ Deflate data: storedSize - 30 - n ]
//
// The ZIP local header, little-endian; the fields this file uses are marked:
//
//   0 signature 4 | 4 version 2 | 6 flags 2 | 8 method 2 | 10 time 2 | 12 date 2 |
//   14 CRC-32 4 (used) | 18 compressed size 4 | 22 uncompressed size 4 |
//   26 name length 2 (used) | 28 extra length 2
//
// The data is taken to begin right after the name (the extra field is empty
// in this layout) and its size comes from storedSize alone. Headers, names
// and trailers are read directly; the data only through FillInput, which
// never reads past it, so an entry whose data fills its bytes leaves the
// source exactly storedSize bytes on and the next entry follows without a
// seek.
//
// Results (errorCode tells the outcome; the result only that a block or the
// entry's framing failed):
//    0  extracted, or nothing to extract, or stopped after a good block by
//       abortRequested / errorCode; a CRC-32 mismatch is also 0 (errorCode 2)
//   <0  the block decoder's failure, unchanged; or kEntryFailed for an entry
//       that cannot be read: a stored size below its header or trailer, a
//       header or trailer read that fails or comes back short, a ZIP entry
//       from source -1 without a VolumeHook, or missing work buffers.
// Every failure sets errorCode 2 unless abortRequested is set, and leaves
// crcOut unwritten.
#include "inflate/extract_entry.h"

#include "context/context.h"
#include "format/entry_layout.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate_block.h"
#include "inflate/output.h"
#include "platform/constants.h"

namespace {

constexpr int32_t kEntryFailed = kInflateBadData;
// The ZIP local header: the first 14 bytes are skipped, the next 16 read.
constexpr uint32_t kZipSkippedBytes = kZipCrcOffset; // signature, version, flags, method, time, date
constexpr uint32_t kZipReadBytes = 16;               // CRC-32, both sizes, name and extra lengths
constexpr uint32_t kZipCrcAt = kZipCrcOffset - kZipSkippedBytes; // offsets inside the read part
constexpr uint32_t kZipNameLengthAt = kZipNameLengthOffset - kZipSkippedBytes;
static_assert(kZipSkippedBytes + kZipReadBytes == kZipHeaderBytes, "the read ends the header");
static_assert(kZipNameLengthAt + 2 <= kZipReadBytes, "the name length is in the read part");

// inputRemaining and readPosition are signed 32-bit counts.
constexpr uint32_t kStoredSizeMax = 0x7FFFFFFFu;

uint32_t Le16(const uint8_t *p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Le32(const uint8_t *p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// An entry that cannot be read as an entry: the data failure, unless an abort
// is the reason the decoding stops (then errorCode stays as it was).
int32_t FailEntry() {
    if (!installContext.abortRequested) installContext.errorCode = GANTRY_ERROR_DATA;
    return kEntryFailed;
}

} // namespace

int32_t InflateEntryData(int32_t source, int32_t destination) {
    BeginEntry(source, destination);

    // An errorCode already set (by an earlier entry) lets one block through.
    int32_t last = 0;
    do {
        GantryProgressHook progress = installContext.progressHook;
        if (progress) progress(1);
        int32_t result = InflateBlock(&last);
        if (result != 0) {
            if (!installContext.abortRequested) installContext.errorCode = GANTRY_ERROR_DATA;
            return result;
        }
    } while (!last && !installContext.abortRequested && !installContext.errorCode);

    FlushWindow();
    return 0;
}

extern "C" int32_t GANTRY_CALL ExtractEntry(int32_t sourceFile, int32_t destination, uint32_t storedSize,
                                            uint32_t *crcOut) {
    if (storedSize == 0) return 0;
    if (storedSize > kStoredSizeMax) return FailEntry();
    decoderState.inputRemaining = static_cast<int32_t>(storedSize);

    const bool zipLayout = (installContext.headerFlags & GANTRY_FLAG_ZIP) != 0;
    int32_t source = sourceFile;
    uint32_t storedCrc = 0;
    if (zipLayout) {
        if (source == kVolumeSetSource) {
            // Reading the header from the handle -1 would give nothing to
            // decode; without a hook the entry cannot be found.
            GantryVolumeHook hook = volumeHook;
            if (!hook) return FailEntry();
            if (hook(0, 0) != 0) return 0;
            source = installContext.archiveFile;
            const uint32_t offset = static_cast<uint32_t>(installContext.readPosition) -
                                    static_cast<uint32_t>(installContext.volumeBase);
            if (PlatFileSeek(source, static_cast<int32_t>(offset), FILE_BEGIN) < 0) return FailEntry();
        }
        uint8_t fields[kZipReadBytes];
        if (PlatFileSeek(source, kZipSkippedBytes, FILE_CURRENT) < 0) return FailEntry();
        if (PlatFileRead(source, fields, kZipReadBytes) != static_cast<int32_t>(kZipReadBytes))
            return FailEntry();
        storedCrc = Le32(fields + kZipCrcAt);
        uint32_t headerSize = kZipHeaderBytes + Le16(fields + kZipNameLengthAt);
        if (storedSize < headerSize) return FailEntry(); // nothing more is read
        if (PlatFileSeek(source, static_cast<int32_t>(headerSize - kZipHeaderBytes), FILE_CURRENT) < 0)
            return FailEntry();
        decoderState.inputRemaining -= static_cast<int32_t>(headerSize);
    } else {
        if (storedSize < kRawTrailerBytes) return FailEntry(); // before any read
        decoderState.inputRemaining -= static_cast<int32_t>(kRawTrailerBytes);
    }
    if (decoderState.inputRemaining == 0) return 0;
    if (!decoderState.window || !decoderState.inputBuffer) return FailEntry();

    const int32_t result = InflateEntryData(source, destination);
    if (result != 0) return result; // the window since the last flush is dropped

    if (!zipLayout) {
        // The data's reads ended just before the trailer, in whatever volume
        // the input switched to.
        uint8_t trailer[kRawTrailerBytes];
        if (PlatFileRead(decoderState.inputFile, trailer, kRawTrailerBytes) !=
            static_cast<int32_t>(kRawTrailerBytes))
            return FailEntry();
        storedCrc = Le32(trailer);
    }
    if (decoderState.entryCrc != storedCrc && !installContext.abortRequested && !installContext.errorCode)
        installContext.errorCode = GANTRY_ERROR_DATA;
    if (crcOut) *crcOut = storedCrc;
    return 0;
}
