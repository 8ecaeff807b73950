// launcher.h: the launcher's entry and its generic error message.
#ifndef GANTRY_LAUNCHER_LAUNCHER_H
#define GANTRY_LAUNCHER_LAUNCHER_H

#include <stdint.h>

#include "platform/platform.h"

// Runs the whole launch: command line, payload header, backdrop, the first
// entry and the installer library, the hand-off and the end of the run.
// Returns the process exit status: 0 after every failure of the launch,
// otherwise the low 16 bits of the library's result.
int32_t LauncherMain(PlatHandle instance, PlatHandle previousInstance, char *commandLine,
                     int32_t showCommand);

// The one message box for every failure of the launch, owned by the backdrop
// once it exists.
void ShowErrorBox();

#endif // GANTRY_LAUNCHER_LAUNCHER_H
