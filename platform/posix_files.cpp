// posix_files.cpp: the handle-file family on POSIX descriptors (see
// posix_files.h).
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/constants.h"

namespace posix {

namespace {

std::string HostPath(const char *path) {
    std::string result(path);
    for (char &c : result)
        if (c == '\\') c = '/';
    return result;
}

// The largest count one read or write handles, so that the byte count fits
// the int32_t result.
constexpr uint32_t kMaxTransfer = INT32_MAX;

} // namespace

int32_t FileOpen(const char *path, uint32_t mode) {
    // The access part is the low two bits; the sharing bits above have no
    // POSIX counterpart.
    int flags;
    switch (mode & 3) {
    case OF_READ: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break; // OF_WRITE
    case OF_READWRITE: flags = O_RDWR; break;
    default: return -1;
    }
    if (path == nullptr) return -1;
    int file = ::open(HostPath(path).c_str(), flags | O_CLOEXEC);
    return file < 0 ? -1 : file;
}

int32_t FileCreate(const char *path) {
    if (path == nullptr) return -1;
    int file = ::open(HostPath(path).c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    return file < 0 ? -1 : file;
}

// Exclusive creation (O_EXCL); the host has no share modes to refuse others.
int32_t FileCreateNew(const char *path) {
    if (path == nullptr) return -1;
    int file = ::open(HostPath(path).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    return file < 0 ? -1 : file;
}

int32_t FileRead(int32_t file, void *buffer, uint32_t count) {
    if (file < 0) return -1;
    if (count > kMaxTransfer) count = kMaxTransfer;
    ssize_t got;
    do {
        got = ::read(file, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t FileWrite(int32_t file, const void *buffer, uint32_t count) {
    if (file < 0) return -1;
    if (count > kMaxTransfer) count = kMaxTransfer;
    ssize_t put;
    do {
        put = ::write(file, buffer, count);
    } while (put < 0 && errno == EINTR);
    return put < 0 ? -1 : static_cast<int32_t>(put);
}

int32_t FileSeek(int32_t file, int32_t offset, uint32_t origin) {
    int whence = origin == FILE_BEGIN     ? SEEK_SET
                 : origin == FILE_CURRENT ? SEEK_CUR
                 : origin == FILE_END     ? SEEK_END
                                          : -1;
    if (file < 0 || whence == -1) return -1;
    off_t position = ::lseek(file, offset, whence);
    // A position past 2 GB cannot be told apart from a failure in the
    // 32-bit result.
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
}

void FileClose(int32_t file) {
    if (file >= 0) ::close(file);
}

int32_t FileRemove(const char *path) {
    if (path == nullptr) return -1;
    return ::unlink(HostPath(path).c_str()) == 0 ? 0 : -1;
}

int32_t FileAccess(const char *path, int32_t mode) {
    if (path == nullptr) return -1;
    std::string hostPath = HostPath(path);
    if (mode == 0) {
        struct stat info;
        return ::stat(hostPath.c_str(), &info) == 0 ? 0 : -1;
    }
    // The runtime's modes: 2 write, 4 read, 6 both.
    int wanted = ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
    return ::access(hostPath.c_str(), wanted ? wanted : F_OK) == 0 ? 0 : -1;
}

} // namespace posix
