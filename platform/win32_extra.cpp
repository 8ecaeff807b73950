// win32_extra.cpp: the platform calls on the 32-bit Windows target that the
// launcher itself never makes.
//
// Kept out of win32.cpp for the stub's size: the launcher is linked from
// compiler intermediate code, in which every function of a file it links
// still names the system functions it calls, so each of them would be
// imported (its name and two table slots in read-only data) even when the
// function is dropped. A file of its own is linked only by a program that
// calls something in it.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

int32_t PlatFileCreate(const char *path, uint32_t attribute) {
    return _lcreat(path, static_cast<int>(attribute));
}

PlatHandle PlatGlobalHandle(const void *address) { return GlobalHandle(address); }
