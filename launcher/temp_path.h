// temp_path.h: the path of the temporary installer library.
#ifndef GANTRY_LAUNCHER_TEMP_PATH_H
#define GANTRY_LAUNCHER_TEMP_PATH_H

// Puts into `path` (kPathSize bytes) the Windows directory, one backslash and
// a name from tempNamePattern with the first counter (0, 1, ... 65535) for
// which nothing exists at that path yet. Creates nothing. Returns false, with
// `path` emptied, when the directory cannot be had, when the directory and
// the longest name would not fit kPathSize bytes, or when all 65536 names are
// taken.
bool MakeTempLibraryPath(char *path);

#endif // GANTRY_LAUNCHER_TEMP_PATH_H
