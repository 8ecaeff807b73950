// payload_header.h: reading the payload header at the start of the payload,
// and the two checks made on its values. The header's layout is
// format/payload_layout.h.
#ifndef GANTRY_LAUNCHER_PAYLOAD_HEADER_H
#define GANTRY_LAUNCHER_PAYLOAD_HEADER_H

#include <stdint.h>

#include "format/payload_layout.h"

// Reads the header from installContext.archiveFile at payloadBase into the
// record (headerFlags, colourRamp, headerExtra, sizeTable) and launcherState
// (nameLength, libraryPath), running the installed-library check when a name
// is present. On success the file stands at the first byte of the first
// entry and readPosition is untouched. Returns false when the archive does
// not reach payloadBase or ends inside the header; the fields read so far
// are then left as they came.
bool ReadPayloadHeader();

// The installed-library check: keeps launcherState.libraryPath when its
// counted bytes end with a zero byte and a file of exactly librarySize bytes
// exists there; otherwise empties it. Uses a handle of its own.
void CheckInstalledLibrary(uint32_t librarySize);

// The archive size check: true when sizeTable[13] is 0 (no expectation) or
// equals the archive file's length, or when the file is that many bytes and
// then the certificate table a signing tool appended (signed_archive.h). The
// file position is put back.
bool CheckArchiveSize();

#endif // GANTRY_LAUNCHER_PAYLOAD_HEADER_H
