// payload_offset.h: where the payload begins in the launcher's own file.
// The record's layout is format/payload_layout.h.
//
// The payload is appended to the stub image, so its offset is the stub's own
// file size, which is known only after linking. The program that links the
// launcher defines payloadOffsetRecord; the stub's build writes its final
// file size into `value` after the link (cmake/set_payload_offset.py finds
// the record by its marker), so a payload appended by plain concatenation is
// found without patching anything else. `volatile` keeps the compiler from
// folding the placeholder into the code.
#ifndef GANTRY_LAUNCHER_PAYLOAD_OFFSET_H
#define GANTRY_LAUNCHER_PAYLOAD_OFFSET_H

#include <stdint.h>

#include "format/payload_layout.h"

extern "C" const volatile PayloadOffsetRecord payloadOffsetRecord;

inline uint32_t PayloadOffset() { return payloadOffsetRecord.value; }

#endif // GANTRY_LAUNCHER_PAYLOAD_OFFSET_H
