// write_behind.h: the installed files' writes, done by a second thread
// while the launcher decodes the next flush (write_behind.cpp).
//
// The write hook hands each flush over (copied, since the launcher reuses
// its buffer at once) and returns; a file's end (its time set, its handle
// closed) is queued behind its last flush. The writer keeps the order of
// everything queued. A failed write, time or close is kept with the file's
// number and reported to the run: every later flush is refused (the run is
// taken back), and WriteBehindFailed names the file until the run ends.
// Without a second processor, or when the thread or its buffers cannot be
// had, every call does its work at once on the caller's thread, with the
// same results.
//
// Used from the launcher's thread only (the one that runs the install);
// the writer thread touches nothing but its WriteBehind.
#ifndef GANTRY_INSTALLER_FILES_WRITE_BEHIND_H
#define GANTRY_INSTALLER_FILES_WRITE_BEHIND_H

#include <stdint.h>

#include <atomic>

#include "installer/system/system.h"

constexpr uint32_t kFlushBytes = 32768; // the launcher's largest flush (sdk/gantry.h, WriteHook)
// 2 MB in flight: the decoder runs ahead of a writer that is slow for a
// moment (a disk's own flush) without waiting for it.
constexpr uint32_t kQueueSlots = 64;
static_assert((kQueueSlots & (kQueueSlots - 1)) == 0, "the ring's index is the counter's low bits");

enum WriteItemKind : int32_t { kWriteItem, kCloseItem, kStopItem };

struct WriteItem {
    WriteItemKind kind;
    SystemFile file;
    int32_t index;     // the install's file number, for the failure report
    uint32_t count;    // kWriteItem: bytes in the item's buffer
    uint64_t modified; // kCloseItem: the time to set, 0 for none
};

// The queue: a ring of kQueueSlots items, each with a flush-sized buffer.
// `filled` is written by the launcher's thread alone, `taken` by the writer
// alone; each only ever grows.
struct WriteBehind {
    WriteItem items[kQueueSlots];
    char *buffers = nullptr;               // kQueueSlots * kFlushBytes, while the writer runs
    std::atomic<int32_t> filled{0};        // items published
    std::atomic<int32_t> taken{0};         // items done
    std::atomic<int32_t> writerAsleep{0};  // 1: the writer waits on workReady
    std::atomic<int32_t> fillerWaiting{0}; // 1: the launcher's thread waits on roomReady
    std::atomic<int32_t> failedIndex{-1};  // first failed file's number (found by either thread)
    SystemEvent workReady = 0;             // items to take
    SystemEvent roomReady = 0;             // items taken
    SystemThread writer = 0;               // the thread, while it runs
};

// Starts the writer for a run that writes `bytes` in all; a run too small
// to gain from it (or a machine with one processor) writes at once.
void WriteBehindBegin(WriteBehind *queue, uint64_t bytes);

// Queues `count` bytes for `file`, the install's file number `index`.
// False once any write, time or close has failed (nothing is queued).
bool WriteBehindWrite(WriteBehind *queue, SystemFile file, int32_t index, const void *data, uint32_t count);

// Queues the end of `file`: its modified time set (0: left as it is), then
// the handle closed. The handle belongs to the writer from here on.
void WriteBehindClose(WriteBehind *queue, SystemFile file, int32_t index, uint64_t modified);

// The number of the first file whose write, time or close failed, or -1.
// Counts what the writer has done so far; after WriteBehindEnd, everything.
int32_t WriteBehindFailed(const WriteBehind &queue);

// Waits until everything queued is done (every handle closed) and stops
// the writer. Safe to call when it never started, and more than once.
void WriteBehindEnd(WriteBehind *queue);

#endif // GANTRY_INSTALLER_FILES_WRITE_BEHIND_H
