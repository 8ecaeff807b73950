// launcher_state.h: the launcher's own state for the run, and the steps of the
// launch sequence that read the command line.
//
// launcherState is the storage of the launch: the archive path, what the
// payload header says about the installer library, and the three values the
// library's main entry receives by address. It lives in static storage, is
// reset at the start of LauncherMain and is used by one thread only; nothing
// here is reentrant.
#ifndef GANTRY_LAUNCHER_LAUNCHER_STATE_H
#define GANTRY_LAUNCHER_LAUNCHER_STATE_H

#include <stdint.h>

#include "sdk/gantry.h"

enum : uint32_t {
    kPathSize = 256, // a path buffer: MAX_PATH (260) rounded down, the zero included
};

struct LauncherState {
    char modulePath[kPathSize];           // the archive file: the launcher's own, or the redirected one
    uint8_t nameLength;                   // nonzero: the header names an installed library
    char libraryPath[kPathSize];          // the installed library, or the temporary one; empty: none
    int32_t restartFlag;                  // 1 until the library asks for a log-off or restart
    char runAfter[GANTRY_RUN_AFTER_SIZE]; // a command line the library leaves to be started
    uint8_t scratch[GANTRY_SCRATCH_SIZE]; // the library's; never read here
    int32_t exitStatus;                   // the low 16 bits of MainEntry's result, or a GANTRY_EXIT_* status
};

extern LauncherState launcherState;

enum : char {
    kRedirectMark = 127, // DEL: the payload lies in another file, named after it
};

// Results of ApplyPayloadRedirection.
enum RedirectResult : int32_t {
    kNoRedirection = 0,      // no DEL: the archive is the launcher's own file
    kRedirected = 1,         // modulePath now names the file after the DEL
    kRedirectionInvalid = 2, // a DEL without a space after its number, or a path that
                             // does not fit modulePath: no archive file can be opened
};

// Sets installContext.silent to 1 when the line begins with "/S" or "/s";
// nothing else of the line is looked at.
void ApplySilentSwitch(const char *commandLine);

// Looks for the first DEL in commandLine. If there is one, the line is cut
// there (the DEL becomes its terminating zero), the characters after it up to
// the first space or the end make the shift (n = n * 10 + (c - '0') for each,
// c taken as a signed 8-bit value, in wrapping 32-bit arithmetic, no digit
// check), and the rest of the line after that one space is copied verbatim
// into modulePath (kPathSize bytes). *shift receives the shift (0 without a
// DEL).
RedirectResult ApplyPayloadRedirection(char *commandLine, char *modulePath, uint32_t *shift);

#endif // GANTRY_LAUNCHER_LAUNCHER_STATE_H
