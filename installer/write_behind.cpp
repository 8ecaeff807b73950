// write_behind.cpp: the writer thread and the queue between it and the
// write hook (contract in write_behind.h).
//
// The queue is a ring of kQueueSlots items, each with a flush-sized buffer:
// the launcher's thread fills items at `filled`, the writer takes them at
// `taken`; each counter only ever grows and is written by one side alone,
// so no lock is needed (an interlocked store publishes an item after its
// contents are written). Waking the other side costs a call into the
// system, which under Wine is a round trip to its server, as long as a
// 32 KB write: the writer sleeps only when the queue is empty and is woken
// once kWakeBatch items are waiting (or when the caller needs everything
// done), so a run pays for one wake per batch instead of one per flush.
#include "installer/write_behind.h"

#include "installer/text_calls.h"

namespace {

constexpr uint32_t kFlushBytes = 32768; // the launcher's largest flush (sdk/gantry.h, WriteHook)
// 2 MB in flight: the decoder runs ahead of a writer that is slow for a
// moment (a disk's own flush) without waiting for it.
constexpr uint32_t kQueueSlots = 64;
// Wake the sleeping writer once 256 KB wait: about a millisecond of
// decoding, small beside a file of a few hundred KB, and eight writes for
// each round trip to wake it.
constexpr uint32_t kWakeBatch = 8;
// Below this much in all, one more thread costs more than it saves.
constexpr uint64_t kWorthBytes = 4u * kFlushBytes * kWakeBatch;
static_assert((kQueueSlots & (kQueueSlots - 1)) == 0, "the ring's index is the counter's low bits");
static_assert(kWakeBatch < kQueueSlots, "a batch fits in the ring with room to go on filling it");

enum ItemKind { kWriteItem, kCloseItem, kStopItem };

struct Item {
    ItemKind kind;
    HANDLE file;
    int32_t index;     // the install's file number, for the failure report
    uint32_t count;    // kWriteItem: bytes in the item's buffer
    uint64_t modified; // kCloseItem: the time to set, 0 for none
};

Item items[kQueueSlots];
char *buffers = nullptr; // kQueueSlots * kFlushBytes, while the writer runs

volatile LONG filled = 0;        // items published (the launcher's thread writes it)
volatile LONG taken = 0;         // items done (the writer writes it)
volatile LONG writerAsleep = 0;  // 1: the writer waits on workReady
volatile LONG fillerWaiting = 0; // 1: the launcher's thread waits on roomReady
volatile LONG failedIndex = -1;  // first failed file's number (found by either thread)
HANDLE workReady = nullptr;      // auto-reset: items to take
HANDLE roomReady = nullptr;      // auto-reset: items taken
HANDLE writer = nullptr;         // the thread, while it runs

void NoteFailure(int32_t index) { InterlockedCompareExchange(&failedIndex, index, -1); }

bool WriteAll(HANDLE file, const char *bytes, DWORD left) {
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(file, bytes, left, &done, nullptr) || done == 0) return false;
        bytes += done;
        left -= done;
    }
    return true;
}

bool CloseFile(HANDLE file, uint64_t modified) {
    BOOL timed = modified == 0 || SetModifiedTime(file, modified);
    return CloseHandle(file) && timed;
}

// The writer: items in order, each done even after a failure (a close
// must still close), and no write done after one has failed: the run is
// taken back.
DWORD WINAPI WriterMain(void *) {
    for (;;) {
        if (taken == filled) {
            InterlockedExchange(&writerAsleep, 1);
            if (taken == filled) {
                WaitForSingleObject(workReady, INFINITE);
                continue;
            }
            InterlockedExchange(&writerAsleep, 0);
        }
        const uint32_t at = static_cast<uint32_t>(taken) % kQueueSlots;
        const Item &item = items[at];
        bool stop = item.kind == kStopItem;
        if (item.kind == kWriteItem && failedIndex < 0 &&
            !WriteAll(item.file, buffers + at * kFlushBytes, item.count))
            NoteFailure(item.index);
        if (item.kind == kCloseItem && !CloseFile(item.file, item.modified)) NoteFailure(item.index);
        InterlockedIncrement(&taken);
        if (fillerWaiting != 0 && InterlockedExchange(&fillerWaiting, 0) != 0) SetEvent(roomReady);
        if (stop) return 0;
    }
}

void WakeWriter() {
    if (writerAsleep != 0 && InterlockedExchange(&writerAsleep, 0) != 0) SetEvent(workReady);
}

// Waits until at most `busy` items are queued, the writer woken first so
// that it takes them.
void WaitForRoom(uint32_t busy) {
    while (static_cast<uint32_t>(filled - taken) > busy) {
        WakeWriter();
        InterlockedExchange(&fillerWaiting, 1);
        if (static_cast<uint32_t>(filled - taken) > busy) WaitForSingleObject(roomReady, INFINITE);
        InterlockedExchange(&fillerWaiting, 0);
    }
}

// The next free item, waiting for room; publish it with Publish.
Item *NextItem(char **buffer) {
    WaitForRoom(kQueueSlots - 1);
    const uint32_t at = static_cast<uint32_t>(filled) % kQueueSlots;
    *buffer = buffers + at * kFlushBytes;
    return &items[at];
}

void Publish(bool now) {
    InterlockedIncrement(&filled);
    if (now || static_cast<uint32_t>(filled - taken) >= kWakeBatch) WakeWriter();
}

} // namespace

void WriteBehindBegin(uint64_t bytes) {
    WriteBehindEnd();
    failedIndex = -1;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    if (bytes < kWorthBytes || system.dwNumberOfProcessors < 2) return;
    filled = taken = writerAsleep = fillerWaiting = 0;
    buffers = static_cast<char *>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(kQueueSlots) * kFlushBytes, MEM_COMMIT, PAGE_READWRITE));
    workReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    roomReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    if (buffers != nullptr && workReady != nullptr && roomReady != nullptr)
        writer = CreateThread(nullptr, 0, WriterMain, nullptr, 0, &id);
    if (writer == nullptr) WriteBehindEnd(); // everything at once, as on one processor
}

bool WriteBehindWrite(HANDLE file, int32_t index, const void *data, uint32_t count) {
    if (failedIndex >= 0) return false;
    const char *bytes = static_cast<const char *>(data);
    if (writer == nullptr) {
        if (WriteAll(file, bytes, count)) return true;
        NoteFailure(index);
        return false;
    }
    while (count > 0) {
        const uint32_t part = count < kFlushBytes ? count : kFlushBytes;
        char *buffer = nullptr;
        Item *item = NextItem(&buffer);
        CopyMemory(buffer, bytes, part);
        *item = {kWriteItem, file, index, part, 0};
        Publish(false);
        bytes += part;
        count -= part;
    }
    return true;
}

void WriteBehindClose(HANDLE file, int32_t index, uint64_t modified) {
    if (writer == nullptr) {
        if (!CloseFile(file, modified)) NoteFailure(index);
        return;
    }
    char *buffer = nullptr;
    Item *item = NextItem(&buffer);
    *item = {kCloseItem, file, index, 0, modified};
    Publish(false);
}

int32_t WriteBehindFailed() { return failedIndex; }

void WriteBehindEnd() {
    if (writer != nullptr) {
        char *buffer = nullptr;
        Item *item = NextItem(&buffer);
        *item = {kStopItem, nullptr, -1, 0, 0};
        Publish(true);
        WaitForSingleObject(writer, INFINITE);
        CloseHandle(writer);
        writer = nullptr;
    }
    if (workReady != nullptr) CloseHandle(workReady);
    if (roomReady != nullptr) CloseHandle(roomReady);
    workReady = roomReady = nullptr;
    if (buffers != nullptr) VirtualFree(buffers, 0, MEM_RELEASE);
    buffers = nullptr;
}
