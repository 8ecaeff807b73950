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

// The layout of inspect --json, its first key "schema" (the README's "The
// report of inspect --json" lists every key). Version 1 is the first
// documented layout; a key added keeps the version, a key removed, renamed
// or given another meaning or type raises it, so a reader that knows
// version N reads any report whose schema is N.
constexpr const char *kInspectJsonSchema = "gantry-inspect/1";

// The same as one JSON object (one line, newline-terminated).
std::string FormatInspectJson(const PayloadView &view);

// The names of the set flag bits the launcher acts on, e.g.
// "show=1 (banner), caption, zip"; other bits as "other=0x...".
std::string DescribeFlags(uint32_t flags);

} // namespace pack

#endif // GANTRY_PACK_READ_INSPECT_H
