// inspect.h: the report of `gantry-pack inspect`, as text and as JSON.
#ifndef GANTRY_PACK_READ_INSPECT_H
#define GANTRY_PACK_READ_INSPECT_H

#include <string>

#include "pack/read/payload_walker.h"

namespace pack {

// The header field by field (flags by name, colours, sizes, extra bytes),
// the volumes, the manifest and every entry with its offset, sizes, CRC-32
// and verification result, then the problems and a last "result:" line.
std::string FormatInspectText(const PayloadView &view);

// The same as one JSON object (one line, newline-terminated).
std::string FormatInspectJson(const PayloadView &view);

// The names of the set flag bits the launcher acts on, e.g.
// "show=1 (banner), caption, zip"; other bits as "other=0x...".
std::string DescribeFlags(uint32_t flags);

} // namespace pack

#endif // GANTRY_PACK_READ_INSPECT_H
