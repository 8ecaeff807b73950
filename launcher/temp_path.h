// temp_path.h: the temporary installer library's file.
#ifndef GANTRY_LAUNCHER_TEMP_PATH_H
#define GANTRY_LAUNCHER_TEMP_PATH_H

#include <stdint.h>

// Creates the file the installer library is extracted to: a directory, one
// backslash and a name from tempNamePattern with the first counter (0, 1,
// ... 65535) at which a new file could be made. Each name is created
// exclusively, so a file already there, or one that appears while the names
// are tried, is never emptied or reused: its counter is passed over. The
// Windows directory is searched first; when it gives no file (it cannot be
// had, the directory and the longest name would not fit kPathSize bytes, a
// name is free yet no file can be made there, or all 65536 names are taken)
// the user's temporary folder is searched in the same way. Puts the path
// into `path` (kPathSize bytes) and returns the file, open for reading and
// writing and shared with no one until closed. Returns -1, with `path`
// emptied, when neither directory gives a file.
int32_t CreateTempLibraryFile(char *path);

#endif // GANTRY_LAUNCHER_TEMP_PATH_H
