// write_behind.h: the installed files' writes, done by a second thread
// while the launcher decodes the next flush (write_behind.cpp).
//
// The write hook hands each flush over (copied, since the launcher reuses
// its buffer at once) and returns; a file's end (its time set, its handle
// closed) is queued behind its last flush. The writer keeps the order of
// everything queued. A failed write, time or close is kept with the file's
// number and reported to the run: every later flush is refused (the run is
// taken back), and WriteBehindFailed names the file until the run ends. Without a second
// processor, or when the thread or its buffers cannot be had, every call
// does its work at once on the caller's thread, with the same results.
//
// Used from the launcher's thread only (the one that runs InstallFiles);
// the writer thread touches nothing else of the library.
#ifndef GANTRY_INSTALLER_WRITE_BEHIND_H
#define GANTRY_INSTALLER_WRITE_BEHIND_H

#include <windows.h>

#include <stdint.h>

// Starts the writer for a run that writes `bytes` in all; a run too small
// to gain from it (or a machine with one processor) writes at once.
void WriteBehindBegin(uint64_t bytes);

// Queues `count` bytes for `file`, the install's file number `index`.
// False once any write, time or close has failed (nothing is queued).
bool WriteBehindWrite(HANDLE file, int32_t index, const void *data, uint32_t count);

// Queues the end of `file`: its modified time set (0: left as it is), then
// the handle closed. The handle belongs to the writer from here on.
void WriteBehindClose(HANDLE file, int32_t index, uint64_t modified);

// The number of the first file whose write, time or close failed, or -1.
// Counts what the writer has done so far; after WriteBehindEnd, everything.
int32_t WriteBehindFailed();

// Waits until everything queued is done (every handle closed) and stops
// the writer. Safe to call when it never started, and more than once.
void WriteBehindEnd();

#endif // GANTRY_INSTALLER_WRITE_BEHIND_H
