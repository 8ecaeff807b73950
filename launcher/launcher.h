// launcher.h: the launcher's entry and its one way of telling a failure.
#ifndef GANTRY_LAUNCHER_LAUNCHER_H
#define GANTRY_LAUNCHER_LAUNCHER_H

#include <stdint.h>

#include "platform/platform.h"

// Runs the whole launch: command line, payload header, backdrop, the first
// entry and the installer library, the hand-off and the end of the run.
// Returns the process exit status: the low 16 bits of the library's result,
// or after a failure of the launch or of the library's start its
// GANTRY_EXIT_* status (sdk/gantry.h), always above 0xFFFF.
int32_t LauncherMain(PlatHandle instance, PlatHandle previousInstance, char *commandLine,
                     int32_t showCommand);

// Tells of a failure and returns `status`, for the caller to end the run
// with: interactive, a message box with `text` owned by the backdrop once it
// exists; silent, no box (nobody may be there to close it) and `text` for a
// debugger instead.
int32_t ReportFailure(const char *text, int32_t status);

#endif // GANTRY_LAUNCHER_LAUNCHER_H
