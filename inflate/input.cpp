// input.cpp: the one place the decoder reads compressed data.
//
// FillInput refills the input buffer from the current input file in reads of
// at most kInputReadMax bytes, never past the entry's compressed data, and
// keeps the archive's logical read position. When the current file yields
// nothing it asks the installer library's VolumeHook for the volume holding
// readPosition and continues in archiveFile. The bit reader of the block
// decoder calls it only when the buffer is used up.
#include "inflate/input.h"

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "platform/constants.h"

namespace {

constexpr int32_t kNoInput = -1; // the only failure signal of FillInput

// Takes r (1..n) freshly read bytes into account and hands out the first.
int32_t TakeRead(int32_t read) {
    decoderState.inputRemaining -= read;
    // Logical positions are 32-bit and wrap as the target's registers do;
    // counted unsigned so that the host's compilers see no overflow.
    installContext.readPosition = static_cast<int32_t>(static_cast<uint32_t>(installContext.readPosition) +
                                                       static_cast<uint32_t>(read));
    decoderState.inputCount = static_cast<uint32_t>(read);
    decoderState.inputPos = 1;
    return decoderState.inputBuffer[0];
}

} // namespace

// Returns the next byte of the entry's data (0..255), or -1: abort, end of
// the data (a request of 0 bytes yields nothing), a missing or refusing
// VolumeHook, or a new volume that yields nothing either. On -1 the input
// state is left as it was, except that a switch the hook accepted leaves
// inputFile on archiveFile. A missing input buffer (its allocation failed)
// fails the entry with errorCode 2 and stops decoding.
int32_t FillInput() {
    if (installContext.abortRequested) return kNoInput;
    uint8_t *buffer = decoderState.inputBuffer;
    if (!buffer) {
        installContext.errorCode = GANTRY_ERROR_DATA;
        installContext.abortRequested = 1;
        return kNoInput;
    }
    // Negative only for a stored size smaller than its header or trailer,
    // which ExtractEntry rejects; never turned into a read size.
    int32_t remaining = decoderState.inputRemaining;
    if (remaining < 0) return kNoInput;
    uint32_t request =
        static_cast<uint32_t>(remaining) < kInputReadMax ? static_cast<uint32_t>(remaining) : kInputReadMax;

    // Accepted as they come: any count from 1 to the request. 0 is the end
    // of the file (or of the data), -1 a failed read, also of the handle -1.
    int32_t read = PlatFileRead(decoderState.inputFile, buffer, request);
    if (read > 0) return TakeRead(read);

    GantryVolumeHook hook = volumeHook;
    if (!hook) return kNoInput;
    if (hook(remaining, static_cast<int32_t>(request)) != 0) return kNoInput;

    // The hook may have moved readPosition too: all three fields are read
    // after it returns. The seek's result is not needed: a bad position
    // shows as a read that yields nothing.
    decoderState.inputFile = installContext.archiveFile;
    const uint32_t offset =
        static_cast<uint32_t>(installContext.readPosition) - static_cast<uint32_t>(installContext.volumeBase);
    PlatFileSeek(decoderState.inputFile, static_cast<int32_t>(offset), FILE_BEGIN);
    read = PlatFileRead(decoderState.inputFile, buffer, request);
    if (read > 0) return TakeRead(read);
    return kNoInput;
}
