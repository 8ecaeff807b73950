// context.h: the shared InstallContext and the two values kept beside it,
// the one state that the launcher, the decoder and the backdrop all use.
//
// It lives in the bottom layer, below every folder that uses it, so that
// those folders include it from below and never each other. installContext
// is zero at start and lives until the process ends; its address is handed
// to the installer library. One thread uses it; nothing is locked.
#ifndef GANTRY_CONTEXT_CONTEXT_H
#define GANTRY_CONTEXT_CONTEXT_H

#include "platform/platform.h"
#include "sdk/gantry.h"

extern InstallContext installContext;
extern PlatHandle mainWindowHandle; // the backdrop as created; owner of message boxes
extern GantryVolumeHook volumeHook; // the library's VolumeHook, or null

#endif // GANTRY_CONTEXT_CONTEXT_H
