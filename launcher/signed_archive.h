// signed_archive.h: the archive size check's allowance for an archive file
// that was signed after it was built.
#ifndef GANTRY_LAUNCHER_SIGNED_ARCHIVE_H
#define GANTRY_LAUNCHER_SIGNED_ARCHIVE_H

#include <stdint.h>

// True when `file`, of fileLength bytes, is the builtLength bytes that were
// built and then the certificate table that the PE header at offset 0 of the
// same file names (the rule of format/signature_rule.h). With payload redirection
// the archive file is the file named on the command line, so its own header
// counts, not the launcher's: a signed program carries its payload wherever
// the shift puts it. Moves the file position; the caller puts it back.
bool SignedAfterBuild(int32_t file, uint32_t builtLength, uint32_t fileLength);

#endif // GANTRY_LAUNCHER_SIGNED_ARCHIVE_H
