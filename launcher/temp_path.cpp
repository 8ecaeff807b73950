// temp_path.cpp: creating the temporary installer library's file.
//
// The library extracted from the payload goes to a file of its own, named
// from tempNamePattern and a 16-bit counter: the first counter value at
// which a new file can be created. Testing a name and creating it
// afterwards would leave a moment in which another program could put a
// file there, which the creation would then empty and the launcher fill and
// load; the exclusive creation is the test. The launch writes the library
// into the file and closes it; the end of the run deletes it.
//
// Two directories are searched, the same way and within the same bounds:
// the Windows directory first, then the user's temporary folder. On the NT
// family a standard user may not create files in the Windows directory, so
// a setup run without administrator rights (a per-user install) gets its
// file in the temporary folder, which is in the user's own profile. Whatever
// keeps the first directory from giving a file (it cannot be had, leaves no
// room for a name, refuses new files, or has every name taken) sends the
// search to the second: one rule, and the smallest code (a fallback on the
// refusal alone costs the stub 24 bytes more).
#include "launcher/temp_path.h"

#include "launcher/launcher_state.h"
#include "launcher/texts.h"
#include "platform/platform.h"

namespace {

enum : uint32_t {
    kCounterValues = 0x10000, // every value of the 16-bit counter, each tried once
};
enum : int32_t {
    kAccessExists = 0, // the existence test's mode: is anything at the path?
    kNoFile = -1,      // what a search gives when it made no file
};
static_assert(kCounterValues - 1 == UINT16_MAX, "the counter is 16 bits");

// Searches the directory that a query has just put into `path`, `length`
// being the query's answer. Returns the file, or kNoFile with `path` holding
// nothing of use.
int32_t CreateInDirectory(char *path, uint32_t length) {
    // The query returns the length, 0 when it failed, or the size it would
    // need when the directory does not fit (path then holds nothing defined).
    // A length that fits is the string's own: the path is not measured again.
    if (length == 0 || length >= kPathSize) return kNoFile;

    // The pattern brings its own backslash: a directory that ends with one
    // (the root of a drive; the temporary folder always does) has it written
    // over, so exactly one separates the directory from the name either way.
    const uint32_t nameAt = path[length - 1] == '\\' ? length - 1 : length;
    // Room for the longest name the counter can give, and its zero, so that
    // no name is ever cut or written past the buffer.
    if (nameAt + kTempNameMaxLength + 1 > kPathSize) return kNoFile;

    char *name = path + nameAt;
    uint16_t counter = 0;
    for (uint32_t tried = 0; tried < kCounterValues; ++tried) {
        PlatFormatNumber(name, tempNamePattern, counter);
        ++counter;
        const int32_t file = PlatFileCreateNew(path);
        if (file >= 0) return file;
        // Not made, and nothing there: the directory refuses new files, and
        // the next name would fare no better.
        if (PlatFileAccess(path, kAccessExists) != 0) return kNoFile;
    }
    return kNoFile;
}

} // namespace

int32_t CreateTempLibraryFile(char *path) {
    int32_t file = CreateInDirectory(path, PlatGetWindowsDirectory(path, kPathSize));
    if (file < 0) file = CreateInDirectory(path, PlatGetTempPath(path, kPathSize));
    if (file < 0) path[0] = 0;
    return file;
}
