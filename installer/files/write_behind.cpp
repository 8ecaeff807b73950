// write_behind.cpp: the writer thread and the queue between it and the
// write hook (contract in write_behind.h).
//
// Each counter of the ring is written by one side alone, so no lock is
// needed: an atomic store publishes an item after its contents are written.
// Waking the other side costs a call into the system, which under Wine is a
// round trip to its server, as long as a 32 KB write: the writer sleeps only
// when the queue is empty and is woken once kWakeBatch items are waiting (or
// when the caller needs everything done), so a run pays for one wake per
// batch instead of one per flush.
#include "installer/files/write_behind.h"

#include <string.h>

namespace {

// Wake the sleeping writer once 256 KB wait: about a millisecond of
// decoding, small beside a file of a few hundred KB, and eight writes for
// each round trip to wake it.
constexpr uint32_t kWakeBatch = 8;
// Below this much in all, one more thread costs more than it saves.
constexpr uint64_t kWorthBytes = 4u * kFlushBytes * kWakeBatch;
static_assert(kWakeBatch < kQueueSlots, "a batch fits in the ring with room to go on filling it");

void NoteFailure(WriteBehind *queue, int32_t index) {
    int32_t none = -1;
    queue->failedIndex.compare_exchange_strong(none, index);
}

bool CloseFile(SystemFile file, uint64_t modified) {
    const bool timed = modified == 0 || SystemSetFileTime(file, modified);
    return SystemCloseFile(file) && timed;
}

uint32_t Queued(const WriteBehind &queue) { return static_cast<uint32_t>(queue.filled - queue.taken); }

// The writer: items in order, each done even after a failure (a close
// must still close), and no write done after one has failed: the run is
// taken back.
void WriterMain(void *argument) {
    WriteBehind *queue = static_cast<WriteBehind *>(argument);
    for (;;) {
        if (queue->taken == queue->filled) {
            queue->writerAsleep.exchange(1);
            if (queue->taken == queue->filled) {
                SystemWaitEvent(queue->workReady);
                continue;
            }
            queue->writerAsleep.exchange(0);
        }
        const uint32_t at = static_cast<uint32_t>(queue->taken.load()) % kQueueSlots;
        const WriteItem &item = queue->items[at];
        const bool stop = item.kind == kStopItem;
        if (item.kind == kWriteItem && queue->failedIndex < 0 &&
            !SystemWriteFile(item.file, queue->buffers + at * kFlushBytes, item.count))
            NoteFailure(queue, item.index);
        if (item.kind == kCloseItem && !CloseFile(item.file, item.modified)) NoteFailure(queue, item.index);
        queue->taken.fetch_add(1);
        if (queue->fillerWaiting != 0 && queue->fillerWaiting.exchange(0) != 0)
            SystemSetEvent(queue->roomReady);
        if (stop) return;
    }
}

void WakeWriter(WriteBehind *queue) {
    if (queue->writerAsleep != 0 && queue->writerAsleep.exchange(0) != 0) SystemSetEvent(queue->workReady);
}

// Waits until at most `busy` items are queued, the writer woken first so
// that it takes them.
void WaitForRoom(WriteBehind *queue, uint32_t busy) {
    while (Queued(*queue) > busy) {
        WakeWriter(queue);
        queue->fillerWaiting.exchange(1);
        if (Queued(*queue) > busy) SystemWaitEvent(queue->roomReady);
        queue->fillerWaiting.exchange(0);
    }
}

// The next free item, waiting for room; publish it with Publish.
WriteItem *NextItem(WriteBehind *queue, char **buffer) {
    WaitForRoom(queue, kQueueSlots - 1);
    const uint32_t at = static_cast<uint32_t>(queue->filled.load()) % kQueueSlots;
    *buffer = queue->buffers + at * kFlushBytes;
    return &queue->items[at];
}

void Publish(WriteBehind *queue, bool now) {
    queue->filled.fetch_add(1);
    if (now || Queued(*queue) >= kWakeBatch) WakeWriter(queue);
}

} // namespace

void WriteBehindBegin(WriteBehind *queue, uint64_t bytes) {
    WriteBehindEnd(queue);
    queue->failedIndex = -1;
    if (bytes < kWorthBytes || SystemProcessorCount() < 2) return;
    queue->filled = queue->taken = queue->writerAsleep = queue->fillerWaiting = 0;
    queue->buffers = static_cast<char *>(SystemAllocate(static_cast<size_t>(kQueueSlots) * kFlushBytes));
    queue->workReady = SystemCreateEvent();
    queue->roomReady = SystemCreateEvent();
    if (queue->buffers != nullptr && queue->workReady != 0 && queue->roomReady != 0)
        queue->writer = SystemStartThread(WriterMain, queue);
    if (queue->writer == 0) WriteBehindEnd(queue); // everything at once, as on one processor
}

bool WriteBehindWrite(WriteBehind *queue, SystemFile file, int32_t index, const void *data, uint32_t count) {
    if (queue->failedIndex >= 0) return false;
    const char *bytes = static_cast<const char *>(data);
    if (queue->writer == 0) {
        if (SystemWriteFile(file, bytes, count)) return true;
        NoteFailure(queue, index);
        return false;
    }
    while (count > 0) {
        const uint32_t part = count < kFlushBytes ? count : kFlushBytes;
        char *buffer = nullptr;
        WriteItem *item = NextItem(queue, &buffer);
        memcpy(buffer, bytes, part);
        *item = {kWriteItem, file, index, part, 0};
        Publish(queue, false);
        bytes += part;
        count -= part;
    }
    return true;
}

void WriteBehindClose(WriteBehind *queue, SystemFile file, int32_t index, uint64_t modified) {
    if (queue->writer == 0) {
        if (!CloseFile(file, modified)) NoteFailure(queue, index);
        return;
    }
    char *buffer = nullptr;
    WriteItem *item = NextItem(queue, &buffer);
    *item = {kCloseItem, file, index, 0, modified};
    Publish(queue, false);
}

int32_t WriteBehindFailed(const WriteBehind &queue) { return queue.failedIndex; }

void WriteBehindEnd(WriteBehind *queue) {
    if (queue->writer != 0) {
        char *buffer = nullptr;
        WriteItem *item = NextItem(queue, &buffer);
        *item = {kStopItem, kNoFile, -1, 0, 0};
        Publish(queue, true);
        SystemJoinThread(queue->writer);
        queue->writer = 0;
    }
    if (queue->workReady != 0) SystemCloseEvent(queue->workReady);
    if (queue->roomReady != 0) SystemCloseEvent(queue->roomReady);
    queue->workReady = queue->roomReady = 0;
    if (queue->buffers != nullptr) SystemFree(queue->buffers);
    queue->buffers = nullptr;
}
