// context.cpp: the launcher's shared InstallContext and the two values
// beside it.
//
// Plain static storage, zero at start and without constructors: the context
// is all zero until start-up fills it, no window exists yet, and no
// VolumeHook is installed until the installer library supplies one.
#include "context/context.h"

InstallContext installContext;
PlatHandle mainWindowHandle;
GantryVolumeHook volumeHook;
