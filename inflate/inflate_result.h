// inflate_result.h: the results of the block decoder, which ExtractEntry
// passes on unchanged when a block fails; named here once for the engine,
// the tools that decode bare streams, and their tests.
#ifndef GANTRY_INFLATE_INFLATE_RESULT_H
#define GANTRY_INFLATE_INFLATE_RESULT_H

#include <stdint.h>

enum : int32_t {
    kInflateOk = 0,
    // An invalid code or field, an incomplete code, a repeat past the code
    // lengths, data dropped past the end of the input, or the abort flag.
    kInflateBadData = -1,
    kInflateReservedBlock = -2,  // block type 3
    kInflateOversubscribed = -3, // a code-length, literal/length or distance code with more
                                 // codes than its lengths allow
};

#endif // GANTRY_INFLATE_INFLATE_RESULT_H
