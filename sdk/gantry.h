/*
 * gantry.h: the contract between the Gantry launcher and an installer library.
 *
 * This header is the one definition of the shared context record, the
 * services the launcher offers, the hooks and main entry a library exports,
 * and the backdrop window's private messages. It is self-contained (only
 * <stdint.h>), so a library needs nothing else from Gantry to be built.
 *
 * The launcher is a 32-bit Windows program: on that target every handle and
 * pointer in the record is 32 bits wide and the record is exactly 192 bytes,
 * checked below at compile time. The host build of the project (64-bit
 * pointers, used only for tests and tools) keeps every integer width and
 * differs in pointer-sized fields only.
 *
 * Threading: one thread. Hooks run on the launcher's thread, inside the
 * library's own calls (extraction, message dispatch). No hook may call
 * extractEntry or crcUpdate while an extraction is running: the decoder state
 * and the CRC register exist once per process.
 */
#ifndef GANTRY_H
#define GANTRY_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define GANTRY_CALL __stdcall /* callee removes its arguments, as Win32 APIs do */
#else
#define GANTRY_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct InstallContext InstallContext;

/* File handles. Every file handle in this contract (archiveFile, the
 * sourceFile of extractEntry, and the destination that the launcher's own
 * writer receives) is a 32-bit handle of the _lopen/_lcreat kind: the
 * launcher reads it with _lread, seeks it with _llseek and writes it with
 * _lwrite. On Win32 its value is the kernel file handle, so a handle from
 * CreateFile, cast to int32_t, serves as well, and ReadFile or
 * SetFilePointer work on the launcher's. -1 is never a valid handle.
 * The launcher opens the archive once and never closes it; a volume file that
 * the library opens (its VolumeHook puts it into archiveFile) is the
 * library's to close, and so is every destination file it creates. */

/* ---- Services the launcher offers (slots extractEntry, crcUpdate) ------- */

/* Extract one entry. sourceFile: a file handle standing at the entry's first
 * byte, or GANTRY_SOURCE_VOLUME_SET (-1) for the entry at readPosition of the
 * volume set, found through the VolumeHook. destination is
 * passed unchanged to writeHook (ignored while memoryTarget is set).
 * storedSize: the whole entry as stored, header or trailer included. crcOut,
 * when not null, receives the CRC-32 the entry carries once the blocks have
 * decoded. The outcome is in errorCode/abortRequested; the result is negative
 * only when the entry could not be decoded (a block failed, or its header or
 * trailer could not be read).
 *
 * Volume sets: readPosition counts only the Deflate bytes read through the
 * input buffer, not a ZIP local header nor a CRC trailer. A VolumeHook that
 * switches volumes in the middle of an entry should therefore set
 * readPosition to the entry's true next position before returning: the
 * entry's start + storedSize - remaining (ZIP layout) or the entry's start +
 * storedSize - 4 - remaining (raw layout). */
/* The source is read from its current position, so entries that lie back to
 * back are extracted one after the other from the same handle without a
 * seek: an entry whose Deflate data fills its stored bytes (gantry-pack
 * writes them so) leaves the handle exactly storedSize bytes further on.
 * Raw layout: storedSize = the Deflate bytes + GANTRY_RAW_TRAILER. ZIP layout:
 * storedSize = GANTRY_ZIP_LOCAL_HEADER + the name length + the compressed
 * size, all read from the entry's own local header (the launcher takes the
 * data's end from storedSize alone and requires an empty extra field).
 * errorCode and abortRequested are only ever set here, never cleared: the
 * library clears both before the next call if it goes on after a failure,
 * or that call stops after its first block (errorCode) or fails at once
 * (abortRequested). */
typedef int32_t(GANTRY_CALL *GantryExtractEntry)(int32_t sourceFile, int32_t destination, uint32_t storedSize,
                                                 uint32_t *crcOut);

/* CRC-32 (the ZIP polynomial). data == NULL resets the running register and
 * returns 0; otherwise the register is advanced over the bytes and its
 * complement returned, so a reset followed by updates over consecutive
 * pieces gives the CRC-32 of the pieces joined. */
typedef uint32_t(GANTRY_CALL *GantryCrcUpdate)(const void *data, uint32_t length);

/* ---- Exports of an installer library ----------------------------------- */

/* Called once. commandLine is the launcher's own, without the program name
 * and cut before any payload redirection. *restartFlag holds 1; any other
 * value left there asks the launcher to log off (NT) or restart (9x).
 * runAfter (GANTRY_RUN_AFTER_SIZE bytes, first byte 0) may receive a
 * zero-terminated command line that is started at the very end. scratch is
 * GANTRY_SCRATCH_SIZE bytes of undefined contents for the library.
 * The low 16 bits of the result become the process exit status. */
/* When MainEntry is called, the launcher has extracted its own entries:
 * the first entry into firstEntryData and, when the header names no
 * installed library, this library into the temporary file it runs from.
 * archiveFile stands just past the last of them, at
 * GantryLauncherEntriesEnd() below, where the library's own entries begin
 * (readPosition, which counts Deflate bytes only, is not that offset).
 * The library runs its own message loop while it works: the launcher has
 * none, and the backdrop's messages are dispatched only inside it.
 *
 * After MainEntry returns, in this order: the library is released
 * (FreeLibrary); the work buffers are freed; the temporary library file is
 * deleted (an installed library named by the header never is); the ramp
 * palette is deleted (libraryPalette is left alone); a log-off (NT) or a
 * restart (9x) is requested when *restartFlag is not 1; then runAfter, when
 * its first byte is not 0, is started with WinExec and SW_SHOW, so after the
 * log-off request and after the library's file is gone; at most its first
 * 127 characters are used. The hook slots still hold the released library's
 * addresses then, and nothing calls them: the library must leave no window,
 * timer or thread of its own behind. A library that pins itself in memory
 * (GetModuleHandleEx with the PIN flag, or a second LoadLibrary of itself)
 * keeps its temporary file from being deleted and leaves it behind in the
 * Windows directory. */
typedef int32_t(GANTRY_CALL *GantryMainEntry)(InstallContext *context, char *commandLine,
                                              int32_t *restartFlag, char *runAfter, void *scratch);

/* 1 before every block an extraction decodes; 0 on backdrop timer ticks
 * other than GANTRY_TIMER_DELAY. */
typedef void(GANTRY_CALL *GantryProgressHook)(int32_t reason);

/* At the end of every backdrop paint, after the ramp; may draw over it. */
typedef void(GANTRY_CALL *GantryPaintHook)(void *window, void *deviceContext);

/* Asked when a read of the archive yields nothing: remaining is the entry's
 * compressed bytes still unread, requested the size of the failed read (both
 * 0 past an entry's end, and before a ZIP-layout entry read from source -1).
 * Return 0 once archiveFile and volumeBase describe the volume holding
 * readPosition; any other value means no more input. */
typedef int32_t(GANTRY_CALL *GantryVolumeHook)(int32_t remaining, int32_t requested);

/* Receives every flush of decoded output while memoryTarget is null: the
 * handle is the extraction's destination, count is 1 to 32768. Must return
 * count; anything else is a failed write (errorCode 1, abortRequested 1). */
/* Without a WriteHook export the slot keeps the launcher's own writer,
 * which takes destination as a file handle (see File handles above) and
 * _lwrite's the bytes to it. */
typedef int32_t(GANTRY_CALL *GantryWriteHook)(int32_t handle, const void *buffer, int32_t count);

/* Backdrop messages GANTRY_MSG_HOOK_1 and GANTRY_MSG_HOOK_2 with their
 * parameters. */
typedef void(GANTRY_CALL *GantryMessageHook)(uint32_t message, uintptr_t wParam, intptr_t lParam);

/* Export names, looked up in this order. Export them undecorated (a .def
 * file), so that no @N stdcall suffix reaches the names. */
#define GANTRY_EXPORT_MAIN "MainEntry"
#define GANTRY_EXPORT_PROGRESS "ProgressHook"
#define GANTRY_EXPORT_PAINT "PaintHook"
#define GANTRY_EXPORT_VOLUME "VolumeHook"
#define GANTRY_EXPORT_WRITE "WriteHook"
#define GANTRY_EXPORT_MESSAGE "MessageHook"

/* The exports as prototypes, for the library's own sources: define
 * GANTRY_LIBRARY_EXPORTS before including this header, and every definition
 * is checked against them. A definition with another calling convention
 * (__cdecl) or other argument types fails to compile; in C, so does one that
 * leaves out GANTRY_CALL, and in C++ such a definition takes the prototype's
 * convention. Define only the exports the library has; the prototypes of
 * the others cost nothing. */
#ifdef GANTRY_LIBRARY_EXPORTS
int32_t GANTRY_CALL MainEntry(InstallContext *context, char *commandLine, int32_t *restartFlag,
                              char *runAfter, void *scratch);
void GANTRY_CALL ProgressHook(int32_t reason);
void GANTRY_CALL PaintHook(void *window, void *deviceContext);
int32_t GANTRY_CALL VolumeHook(int32_t remaining, int32_t requested);
int32_t GANTRY_CALL WriteHook(int32_t handle, const void *buffer, int32_t count);
void GANTRY_CALL MessageHook(uint32_t message, uintptr_t wParam, intptr_t lParam);
#endif

#define GANTRY_RUN_AFTER_SIZE 128 /* runAfter: at most 127 characters and the zero */
#define GANTRY_SCRATCH_SIZE 128

/* extractEntry's sourceFile for the entry at readPosition of the volume set
 * (no file handle is negative). */
#define GANTRY_SOURCE_VOLUME_SET (-1)

/* ---- Exit statuses of the launcher's own failures ---------------------- */

/* A run the launcher cannot hand over, or whose library it cannot start,
 * ends the process with one of these statuses, one per cause. They lie above
 * 0xFFFF, where no library's status (the low 16 bits of MainEntry's result)
 * can fall, so a caller tells a failed launch from any outcome of an
 * installation. An interactive run shows its message box first; a silent run
 * (/S) shows none and leaves the message to a debugger (OutputDebugString).
 * Stable: a value is never renumbered or reused; a new cause gets a new one. */
#define GANTRY_EXIT_ARCHIVE_OPEN 0x10001  /* the archive file cannot be opened */
#define GANTRY_EXIT_HEADER 0x10002        /* the archive ends before or inside the payload header */
#define GANTRY_EXIT_WINDOW_CLASS 0x10003  /* the backdrop's window class cannot be registered */
#define GANTRY_EXIT_WINDOW 0x10004        /* the backdrop window cannot be created */
#define GANTRY_EXIT_ARCHIVE_SIZE 0x10005  /* the archive's length differs from size slot 13 */
#define GANTRY_EXIT_FIRST_BLOCK 0x10006   /* no memory block for the first entry */
#define GANTRY_EXIT_TEMP_LIBRARY 0x10007  /* the temporary library file cannot be made */
#define GANTRY_EXIT_DAMAGED 0x10008       /* an extraction of the launcher's failed: nothing is loaded */
#define GANTRY_EXIT_LIBRARY 0x10009       /* the extracted library cannot be loaded or has no MainEntry */
#define GANTRY_EXIT_NAMED_LIBRARY 0x1000A /* installed library missing, of another size, or unusable */

/* ---- The shared record --------------------------------------------------- */

#define GANTRY_SIZE_SLOTS 14  /* sizeTable */
#define GANTRY_HEADER_EXTRA 8 /* headerExtra */
#define GANTRY_RAMP_VALUES 6  /* colourRamp: start r, g, b, then delta r, g, b */

/* sizeTable slots the launcher uses; 3 to 12 belong to the library. */
#define GANTRY_SIZE_FIRST_DECODED 0  /* decoded size of the first entry */
#define GANTRY_SIZE_FIRST_STORED 1   /* stored size of the first entry */
#define GANTRY_SIZE_LIBRARY_STORED 2 /* stored size of the library's entry */
#define GANTRY_SIZE_ARCHIVE 13       /* expected archive file length, 0: none */

/* errorCode values; never cleared once set. */
#define GANTRY_ERROR_NONE 0
#define GANTRY_ERROR_WRITE 1 /* a write hook returned less than it was given */
#define GANTRY_ERROR_DATA 2  /* the data did not decode or its CRC-32 differed */

struct InstallContext {
    void *mainWindow;     /*   0 backdrop window */
    void *instance;       /*   4 launcher module instance */
    int32_t readPosition; /*   8 logical position of the next archive read */
    int32_t volumeBase;   /*  12 logical position where the current volume begins */
    int32_t payloadBase;  /*  16 offset of the payload header in the archive file */
    /* bytesWritten: with GANTRY_FLAG_COUNT_WRITES set it already holds, at
     * MainEntry, the decoded size of this library when the launcher
     * extracted it to its temporary file (the first entry, copied to
     * memory, is not counted); the launcher never resets it. */
    uint32_t bytesWritten; /*  20 bytes handed to writeHook (headerFlags bit 16) */
    /* archiveFile: a file handle (see File handles above) standing, at
     * MainEntry, at GantryLauncherEntriesEnd(). */
    int32_t archiveFile; /*  24 current volume's file handle */
    /* abortRequested and errorCode: set by the launcher (the backdrop's close
     * command, a failed write, data that does not decode), never cleared by
     * it. Both are 0 at MainEntry. To go on after a failed or aborted
     * extraction the library sets both back to 0 itself. */
    int32_t abortRequested;                   /*  28 nonzero: stop decoding */
    uint8_t errorCode;                        /*  32 GANTRY_ERROR_* */
    uint8_t reservedBytes[3];                 /*  33 the library's */
    int32_t areaWidth;                        /*  36 backdrop client width */
    int32_t areaHeight;                       /*  40 backdrop client height */
    uint32_t delayPending;                    /*  44 cleared by timer GANTRY_TIMER_DELAY */
    uint32_t silent;                          /*  48 1: command line began with /S or /s */
    uint32_t headerFlags;                     /*  52 GANTRY_FLAG_* and the library's own bits */
    uint32_t displayFlags;                    /*  56 GANTRY_DISPLAY_* */
    void *libraryPalette;                     /*  60 palette realised in preference to rampPalette */
    uint32_t sizeTable[GANTRY_SIZE_SLOTS];    /*  64 */
    uint8_t headerExtra[GANTRY_HEADER_EXTRA]; /* 120 */
    /* firstEntryBlock: an HGLOBAL from GlobalAlloc(GMEM_MOVEABLE) of
     * sizeTable[0] + 1 bytes, locked once; the launcher never unlocks or
     * frees it. The library may free it (GlobalUnlock, then GlobalFree) when
     * done with the entry, and should then set both fields to null.
     * firstEntryData: the first entry's sizeTable[0] decoded bytes and one
     * spare byte after them, which the launcher leaves as it came: the data
     * is not zero-terminated, but the library may write a 0 there. */
    void *firstEntryBlock;   /* 128 movable block holding the first entry */
    uint8_t *firstEntryData; /* 132 its address, locked for the run */
    /* memoryTarget: null at MainEntry. Set by the library, every flush is
     * copied there with no bound and the pointer advances past it, so the
     * library makes room for the whole decoded entry (its decoded size
     * from its own records) and sets the field back to null afterwards, or
     * the next extraction writes on behind the last. */
    uint8_t *memoryTarget;                  /* 136 non-null: output is copied here, advancing */
    GantryExtractEntry extractEntry;        /* 140 */
    GantryCrcUpdate crcUpdate;              /* 144 */
    uintptr_t reservedSlot1;                /* 148 the library's */
    GantryPaintHook paintHook;              /* 152 */
    GantryProgressHook progressHook;        /* 156 */
    GantryWriteHook writeHook;              /* 160 never null: the launcher's file writer by default */
    void *rampPalette;                      /* 164 the backdrop ramp's palette, or null */
    GantryMessageHook messageHook;          /* 168 */
    uintptr_t reservedSlot2;                /* 172 the library's */
    int16_t colourRamp[GANTRY_RAMP_VALUES]; /* 176 */
    GantryMainEntry mainEntry;              /* 188 */
};

/* headerFlags bits the launcher acts on. */
#define GANTRY_FLAG_SHOW_MASK 0x00000003u    /* backdrop show mode 0..3 */
#define GANTRY_FLAG_CAPTION 0x00000008u      /* captioned window instead of a pop-up */
#define GANTRY_FLAG_PALETTE 0x00000080u      /* make the ramp palette */
#define GANTRY_FLAG_ZIP 0x00000100u          /* entries are ZIP local-header entries */
#define GANTRY_FLAG_NO_RAMP 0x00001000u      /* do not paint the ramp */
#define GANTRY_FLAG_COUNT_WRITES 0x00010000u /* count written bytes in bytesWritten */

/* Show modes (headerFlags & GANTRY_FLAG_SHOW_MASK). */
#define GANTRY_SHOW_MAXIMISED 0 /* shown maximised */
#define GANTRY_SHOW_BANNER 1    /* shown at (0,0), full width, 3/4 of the height */
#define GANTRY_SHOW_HIDDEN 2    /* full screen, hidden; no ramp palette */
#define GANTRY_SHOW_DEFAULT 3   /* left as created, hidden */

/* displayFlags bits. */
#define GANTRY_DISPLAY_NO_RAMP 0x1u /* bits 0-1: the ramp is not painted */
#define GANTRY_DISPLAY_NO_RAMP_2 0x2u
#define GANTRY_DISPLAY_CLOSE_NOTIFY 0x4u /* close request delivers GANTRY_MSG_CLOSE_NOTIFY */

/* Backdrop private messages and timer. */
#define GANTRY_MSG_HOOK_1 1025u        /* passed to MessageHook */
#define GANTRY_MSG_HOOK_2 1026u        /* passed to MessageHook */
#define GANTRY_MSG_CLOSE_REQUEST 1224u /* wParam: window to close; lParam must be the key */
#define GANTRY_CLOSE_REQUEST_KEY 525   /* lParam of GANTRY_MSG_CLOSE_REQUEST */
#define GANTRY_MSG_CLOSE_NOTIFY 2054u  /* delivered instead of WM_CLOSE (displayFlags bit 2) */
#define GANTRY_TIMER_DELAY 0x2069u     /* timer id that clears delayPending */

/* ---- Finding the library's own entries ---------------------------------- */

/* The payload header, at payloadBase in the archive file, fields back to
 * back: nameLength (1 byte, 0 when the header names no installed library);
 * only when nameLength is not 0, the installed library's path (nameLength
 * bytes, its zero included) and the size its copy must have (4 bytes); then
 * headerFlags (4), colourRamp (12), headerExtra (8) and sizeTable (56). The
 * record holds everything but nameLength: the library reads that byte from
 * archiveFile at payloadBase when it needs it (and seeks back after). */
#define GANTRY_HEADER_NAME_LENGTH_BYTES 1
#define GANTRY_HEADER_LIBRARY_SIZE_BYTES 4
#define GANTRY_HEADER_TAIL_BYTES (4 + 2 * GANTRY_RAMP_VALUES + GANTRY_HEADER_EXTRA + 4 * GANTRY_SIZE_SLOTS)
/* A header that names no library: 81 bytes; one that does: 85 + nameLength. */
#define GANTRY_HEADER_MIN_BYTES (GANTRY_HEADER_NAME_LENGTH_BYTES + GANTRY_HEADER_TAIL_BYTES)
#define GANTRY_HEADER_SIZE(nameLength)                                                                       \
    ((uint32_t)(nameLength) == 0                                                                             \
         ? (uint32_t)GANTRY_HEADER_MIN_BYTES                                                                 \
         : (uint32_t)GANTRY_HEADER_MIN_BYTES + GANTRY_HEADER_LIBRARY_SIZE_BYTES + (uint32_t)(nameLength))

/* Entry layouts (headerFlags & GANTRY_FLAG_ZIP). Raw: Deflate data, then its
 * CRC-32 (GANTRY_RAW_TRAILER bytes); nothing in the entry gives its size, so
 * a library keeps the stored sizes of its raw entries itself (sizeTable
 * slots 3 to 12, its first entry). ZIP: a local file header, the name, the
 * Deflate data; the header's compressed size and name length give the
 * stored size, so a library can walk its ZIP entries one after another. */
#define GANTRY_RAW_TRAILER 4
#define GANTRY_ZIP_LOCAL_HEADER 30    /* the fixed part, before the name */
#define GANTRY_ZIP_CRC_AT 14          /* 32 bits: CRC-32 of the decoded bytes */
#define GANTRY_ZIP_COMPRESSED_AT 18   /* 32 bits: the Deflate data's size */
#define GANTRY_ZIP_UNCOMPRESSED_AT 22 /* 32 bits: the decoded size */
#define GANTRY_ZIP_NAME_LENGTH_AT 26  /* 16 bits */
#define GANTRY_ZIP_EXTRA_LENGTH_AT 28 /* 16 bits; must be 0 for the launcher */

/* The payload header's length for a given nameLength. */
static inline uint32_t GantryPayloadHeaderSize(uint8_t nameLength) { return GANTRY_HEADER_SIZE(nameLength); }

/* The offset in the archive file of the first byte after the launcher's
 * entries, where the library's own entries begin: the header, the first
 * entry (sizeTable[1] stored bytes) and, when the header names no installed
 * library, the library's own entry (sizeTable[2]). archiveFile stands there
 * when MainEntry is called. In 64 bits, so that sizes from a damaged header
 * cannot wrap: a result past the archive's length (sizeTable[13], or the
 * file's) means the payload is not what the library expects. */
static inline int64_t GantryLauncherEntriesEnd(const InstallContext *context, uint8_t nameLength) {
    int64_t end = (int64_t)context->payloadBase + GantryPayloadHeaderSize(nameLength) +
                  context->sizeTable[GANTRY_SIZE_FIRST_STORED];
    if (nameLength == 0) end += context->sizeTable[GANTRY_SIZE_LIBRARY_STORED];
    return end;
}

#ifdef __cplusplus
}
#endif

/* The payload header and entry sizes, on every target. */
#ifdef __cplusplus
#define GANTRY_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define GANTRY_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
GANTRY_STATIC_ASSERT(GANTRY_HEADER_TAIL_BYTES == 80, "flags, ramp, extra bytes and size table");
GANTRY_STATIC_ASSERT(GANTRY_HEADER_MIN_BYTES == 81, "a header without a library name");
GANTRY_STATIC_ASSERT(GANTRY_HEADER_SIZE(0) == 81, "no library name");
GANTRY_STATIC_ASSERT(GANTRY_HEADER_SIZE(1) == 86, "85 + nameLength");
GANTRY_STATIC_ASSERT(GANTRY_HEADER_SIZE(255) == 340, "the longest header");
GANTRY_STATIC_ASSERT(GANTRY_ZIP_CRC_AT == 4 + 2 + 2 + 2 + 2 + 2,
                     "signature, version, flags, method, time, date");
GANTRY_STATIC_ASSERT(GANTRY_ZIP_COMPRESSED_AT == GANTRY_ZIP_CRC_AT + 4 &&
                         GANTRY_ZIP_UNCOMPRESSED_AT == GANTRY_ZIP_COMPRESSED_AT + 4 &&
                         GANTRY_ZIP_NAME_LENGTH_AT == GANTRY_ZIP_UNCOMPRESSED_AT + 4 &&
                         GANTRY_ZIP_EXTRA_LENGTH_AT == GANTRY_ZIP_NAME_LENGTH_AT + 2 &&
                         GANTRY_ZIP_LOCAL_HEADER == GANTRY_ZIP_EXTRA_LENGTH_AT + 2,
                     "the ZIP local header's fields");

/* The layout is a contract between separately built modules. */
#if defined(_WIN32) && !defined(_WIN64)
#ifdef __cplusplus
#define GANTRY_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define GANTRY_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#include <stddef.h>
GANTRY_STATIC_ASSERT(offsetof(InstallContext, mainWindow) == 0, "mainWindow");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, instance) == 4, "instance");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, readPosition) == 8, "readPosition");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, volumeBase) == 12, "volumeBase");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, payloadBase) == 16, "payloadBase");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, bytesWritten) == 20, "bytesWritten");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, archiveFile) == 24, "archiveFile");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, abortRequested) == 28, "abortRequested");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, errorCode) == 32, "errorCode");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, areaWidth) == 36, "areaWidth");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, areaHeight) == 40, "areaHeight");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, delayPending) == 44, "delayPending");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, silent) == 48, "silent");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, headerFlags) == 52, "headerFlags");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, displayFlags) == 56, "displayFlags");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, libraryPalette) == 60, "libraryPalette");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, sizeTable) == 64, "sizeTable");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, headerExtra) == 120, "headerExtra");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, firstEntryBlock) == 128, "firstEntryBlock");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, firstEntryData) == 132, "firstEntryData");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, memoryTarget) == 136, "memoryTarget");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, extractEntry) == 140, "extractEntry");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, crcUpdate) == 144, "crcUpdate");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, paintHook) == 152, "paintHook");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, progressHook) == 156, "progressHook");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, writeHook) == 160, "writeHook");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, rampPalette) == 164, "rampPalette");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, messageHook) == 168, "messageHook");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, colourRamp) == 176, "colourRamp");
GANTRY_STATIC_ASSERT(offsetof(InstallContext, mainEntry) == 188, "mainEntry");
GANTRY_STATIC_ASSERT(sizeof(InstallContext) == 192, "the record is 192 bytes");
#endif

#endif /* GANTRY_H */
