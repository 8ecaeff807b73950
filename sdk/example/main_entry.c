/* main_entry.c: a minimal installer library for the Gantry launcher.
 *
 * MainEntry shows the first entry (a text) unless the run is silent, then
 * finds the library's own entries, which follow the launcher's in the archive
 * file, and extracts each into the destination folder under the name its ZIP
 * local header carries. The destination is the command line's text after an
 * optional /S (created when missing, one level deep); without one, the
 * user's temporary folder.
 *
 *   example-setup.exe /S C:\target
 *
 * The setup must be built with --layout zip: raw entries carry no size, and
 * this library keeps no list of its own.
 *
 * Exit status (the low 16 bits of MainEntry's result):
 *   0 every entry extracted     4 a destination file could not be created
 *   1 no destination folder     5 an entry did not decode or was not written
 *   2 not the ZIP layout        6 cancelled: the backdrop was closed
 *   3 an entry lies outside the archive, or its name is not a plain file name
 */
#include <windows.h>

#define GANTRY_LIBRARY_EXPORTS /* check the exports against the prototypes */
#include <gantry/gantry.h>

enum {
    kInstalled = 0,
    kNoDestination = 1,
    kNotZipLayout = 2,
    kDamaged = 3,
    kCannotCreate = 4,
    kExtractFailed = 5,
    kCancelled = 6,
};

enum {
    kNameRoom = 128, /* the longest entry name taken, its zero included */
};

static InstallContext *context;

/* Dispatches every waiting message, so that the backdrop paints and its
 * close command (which sets abortRequested) gets through while entries
 * decode: the launcher runs no message loop of its own. */
static void PumpMessages(void) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* 1 before every block the launcher decodes. It may dispatch messages, but
 * must not call extractEntry or crcUpdate: an extraction is running. */
void GANTRY_CALL ProgressHook(int32_t reason) {
    if (reason == 1) PumpMessages();
}

static uint32_t Little32(const uint8_t *bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

static uint32_t Little16(const uint8_t *bytes) { return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8; }

/* Reads count bytes at offset of the archive file; 0 when they are not all
 * there. */
static int ReadAt(int32_t file, LONG offset, void *buffer, UINT count) {
    if (_llseek((HFILE)file, offset, FILE_BEGIN) != offset) return 0;
    return _lread((HFILE)file, buffer, count) == count;
}

/* The destination folder from the command line, or the temporary folder;
 * 0 when none fits the buffer. */
static int ChooseDestination(const char *commandLine, char *folder, DWORD room) {
    const char *at = commandLine;
    int length;
    while (*at == ' ') ++at;
    if (at[0] == '/' && (at[1] == 'S' || at[1] == 's') && (at[2] == ' ' || at[2] == 0)) at += 2;
    while (*at == ' ') ++at;
    if (*at == '"') ++at;
    length = lstrlenA(at);
    while (length > 0 && (at[length - 1] == ' ' || at[length - 1] == '"')) --length;
    if (length == 0) {
        DWORD got = GetTempPathA(room, folder);
        return got != 0 && got < room;
    }
    if ((DWORD)length >= room) return 0;
    lstrcpynA(folder, at, length + 1);
    return 1;
}

/* A name that stays inside the destination folder: no separator, no drive,
 * not empty, not "." or "..". */
static int IsPlainName(const char *name) {
    const char *at;
    if (name[0] == 0 || lstrcmpA(name, ".") == 0 || lstrcmpA(name, "..") == 0) return 0;
    for (at = name; *at != 0; ++at)
        if (*at == '\\' || *at == '/' || *at == ':') return 0;
    return 1;
}

/* The first entry, shown and then released: the launcher never frees its
 * block. Its spare byte, after sizeTable[0] bytes, takes the zero that makes
 * the text a string. */
static void ShowFirstEntry(void) {
    if (context->firstEntryData == NULL) return;
    context->firstEntryData[context->sizeTable[GANTRY_SIZE_FIRST_DECODED]] = 0;
    if (!context->silent)
        MessageBoxA((HWND)context->mainWindow, (const char *)context->firstEntryData, "Example setup", MB_OK);
    GlobalUnlock((HGLOBAL)context->firstEntryBlock);
    GlobalFree((HGLOBAL)context->firstEntryBlock);
    context->firstEntryBlock = NULL;
    context->firstEntryData = NULL;
}

/* Extracts the ZIP entry at position, stored bytes long, to folder\name. */
static int ExtractTo(LONG position, uint32_t stored, const char *folder, const char *name) {
    char path[MAX_PATH];
    uint32_t crc = 0;
    HFILE output;
    int folderLength = lstrlenA(folder);
    int needsSeparator = folderLength > 0 && folder[folderLength - 1] != '\\';
    if (folderLength + needsSeparator + lstrlenA(name) + 1 > (int)sizeof path) return kCannotCreate;
    lstrcpyA(path, folder);
    if (needsSeparator) lstrcatA(path, "\\");
    lstrcatA(path, name);

    output = _lcreat(path, 0);
    if (output == HFILE_ERROR) return kCannotCreate;
    /* The entry is read from the handle's position: its first byte. */
    if (_llseek((HFILE)context->archiveFile, position, FILE_BEGIN) != position) {
        _lclose(output);
        DeleteFileA(path);
        return kDamaged;
    }
    /* No WriteHook is exported: the launcher's own writer _lwrite's each
     * flush to the handle given here. */
    context->extractEntry(context->archiveFile, (int32_t)output, stored, &crc);
    _lclose(output);
    if (context->abortRequested || context->errorCode != GANTRY_ERROR_NONE) {
        int status = context->abortRequested ? kCancelled : kExtractFailed;
        DeleteFileA(path);
        /* Neither is ever cleared by the launcher: a library that went on to
         * another entry would set both back to 0 here. */
        return status;
    }
    return kInstalled;
}

int32_t GANTRY_CALL MainEntry(InstallContext *record, char *commandLine, int32_t *restartFlag, char *runAfter,
                              void *scratch) {
    char folder[MAX_PATH];
    uint8_t nameLength = 0;
    int64_t position, archiveEnd;
    (void)restartFlag; /* left at 1: no log-off or restart */
    (void)runAfter;    /* left empty: nothing is started afterwards */
    (void)scratch;

    context = record;
    ShowFirstEntry();
    if (!ChooseDestination(commandLine, folder, sizeof folder)) return kNoDestination;
    CreateDirectoryA(folder, NULL); /* one level; an existing folder is fine */
    if ((context->headerFlags & GANTRY_FLAG_ZIP) == 0) return kNotZipLayout;

    /* The library's entries begin after the launcher's, which depend on the
     * header's length, which depends on its first byte. */
    if (!ReadAt(context->archiveFile, context->payloadBase, &nameLength, 1)) return kDamaged;
    position = GantryLauncherEntriesEnd(context, nameLength);
    archiveEnd = _llseek((HFILE)context->archiveFile, 0, FILE_END);
    if (archiveEnd < 0 || position > archiveEnd) return kDamaged;

    while (position < archiveEnd) {
        uint8_t header[GANTRY_ZIP_LOCAL_HEADER];
        char name[kNameRoom];
        uint32_t nameBytes, stored;
        int status;
        PumpMessages();
        if (context->abortRequested) return kCancelled;
        if (position + GANTRY_ZIP_LOCAL_HEADER > archiveEnd ||
            !ReadAt(context->archiveFile, (LONG)position, header, sizeof header))
            return kDamaged;
        nameBytes = Little16(header + GANTRY_ZIP_NAME_LENGTH_AT);
        if (nameBytes >= kNameRoom || Little16(header + GANTRY_ZIP_EXTRA_LENGTH_AT) != 0) return kDamaged;
        if (_lread((HFILE)context->archiveFile, name, nameBytes) != nameBytes) return kDamaged;
        name[nameBytes] = 0;
        if (!IsPlainName(name)) return kDamaged;
        /* The whole entry as stored: the launcher takes the data's end from
         * this alone. */
        if ((int64_t)GANTRY_ZIP_LOCAL_HEADER + nameBytes + Little32(header + GANTRY_ZIP_COMPRESSED_AT) >
            archiveEnd - position)
            return kDamaged;
        stored = GANTRY_ZIP_LOCAL_HEADER + nameBytes + Little32(header + GANTRY_ZIP_COMPRESSED_AT);
        status = ExtractTo((LONG)position, stored, folder, name);
        if (status != kInstalled) return status;
        position += stored;
    }
    return kInstalled;
}
