// handoff.h: handing the run over to the installer library, and its end.
#ifndef GANTRY_LAUNCHER_HANDOFF_H
#define GANTRY_LAUNCHER_HANDOFF_H

#include <stdint.h>

#include "platform/platform.h"

// The second half of the launch: refuses to load the library when one of the
// launcher's own extractions failed, loads launcherState.libraryPath, fills
// the hook slots from its exports, calls its MainEntry with commandLine, and
// runs the end steps (EndRun). Returns the exit status: the low 16 bits of
// MainEntry's result, or the GANTRY_EXIT_* status of the failure that kept
// it from running.
int32_t HandOff(char *commandLine);

// Looks up the installer library's six exports in their fixed order and
// stores each in its slot; a missing export leaves null, except that
// writeHook keeps the launcher's own file writer.
void ResolveLibraryExports(PlatHandle module);

// The end steps, in order: frees the work buffers, deletes the temporary
// library (only when the header named none), deletes the ramp palette, asks
// for a log-off (Windows NT) or a restart (other platforms) when the library
// changed restartFlag, starts the command line the library left in runAfter,
// and returns exitStatus.
int32_t EndRun();

#endif // GANTRY_LAUNCHER_HANDOFF_H
