// layout.h: which of format/entry_layout.h's two framings a setup's entries
// take (raw: Deflate data and its CRC-32; ZIP: a local file header before
// it). The build writes in one, the reader walks and extracts in either.
#ifndef GANTRY_PACK_COMMON_LAYOUT_H
#define GANTRY_PACK_COMMON_LAYOUT_H

namespace pack {

enum class Layout { kRaw, kZip };

} // namespace pack

#endif // GANTRY_PACK_COMMON_LAYOUT_H
