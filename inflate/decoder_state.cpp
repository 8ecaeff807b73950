// decoder_state.cpp: the engine's one set of variables (decoder_state.h) and
// the reset that starts each entry on them.
//
// Every caller that decodes an entry from its first byte goes through
// BeginEntry: ExtractEntry's data part (InflateEntryData), and the test and
// fuzz harnesses that drive the block decoder directly, so that they start
// from the state an extraction starts from.
#include "inflate/decoder_state.h"

#include "inflate/output.h"

DecoderState decoderState;

void BeginEntry(int32_t source, int32_t destination) {
    decoderState.entryCrc = Crc32Update(nullptr, 0);
    decoderState.inputFile = source;
    decoderState.outputFile = destination;
    decoderState.bitBuffer = 0;
    decoderState.bitCount = 0;
    decoderState.inputPos = 0;
    decoderState.inputCount = 0;
    decoderState.windowPos = 0;
}
