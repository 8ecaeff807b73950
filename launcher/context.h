// context.h: the launcher's shared record and the two values kept beside it.
//
// installContext is zero at start and lives until the process ends; its
// address is handed to the installer library. One thread uses it; nothing
// is locked.
#ifndef GANTRY_LAUNCHER_CONTEXT_H
#define GANTRY_LAUNCHER_CONTEXT_H

#include "../platform/platform.h"
#include "../sdk/gantry.h"

extern InstallContext installContext;
extern PlatHandle mainWindowHandle;    // the backdrop as created; owner of message boxes
extern GantryVolumeHook volumeHook;    // the library's VolumeHook, or null

#endif // GANTRY_LAUNCHER_CONTEXT_H
