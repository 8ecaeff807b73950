// posix_files.h: the handle-file family on POSIX, shared by the two host
// platforms (posix.cpp, the one tools ship on, and fake.cpp, the tests'
// logging fake), so that both behave as one on real files.
//
// Each function has the contract of its Plat* counterpart in platform.h:
// handles are POSIX descriptors, a negative value is a failure, and '\' in a
// path is taken as '/' (the launcher builds Windows paths). Nothing here
// records or injects anything.
#ifndef GANTRY_PLATFORM_POSIX_FILES_H
#define GANTRY_PLATFORM_POSIX_FILES_H

#include <stdint.h>

namespace posix {

int32_t FileOpen(const char *path, uint32_t mode); // -1 also for an unknown access mode
int32_t FileCreate(const char *path);
int32_t FileCreateNew(const char *path); // fails when anything is at path
int32_t FileRead(int32_t file, void *buffer, uint32_t count);
int32_t FileWrite(int32_t file, const void *buffer, uint32_t count);
int32_t FileSeek(int32_t file, int32_t offset, uint32_t origin);
void FileClose(int32_t file);
int32_t FileRemove(const char *path);
int32_t FileAccess(const char *path, int32_t mode);

} // namespace posix

#endif // GANTRY_PLATFORM_POSIX_FILES_H
