// temp_path.cpp: choosing the path of the temporary installer library.
//
// The library extracted from the payload goes to a file of its own in the
// Windows directory, named from tempNamePattern and a 16-bit counter: the
// first counter value whose path holds nothing yet. The file is created by
// the launch right after this choice and deleted at the end of the run.
#include "launcher/temp_path.h"

#include "launcher/launcher_state.h"
#include "launcher/text_util.h"
#include "launcher/texts.h"
#include "platform/platform.h"

namespace {

enum : uint32_t {
    kCounterValues = 0x10000, // every value of the 16-bit counter, each tried once
};
enum : int32_t {
    kAccessExists = 0, // the existence test's mode: is anything at the path?
};
static_assert(kCounterValues - 1 == UINT16_MAX, "the counter is 16 bits");

bool Fail(char *path) {
    path[0] = 0;
    return false;
}

} // namespace

bool MakeTempLibraryPath(char *path) {
    // The query returns the length, 0 when it failed, or the size it would
    // need when the directory does not fit (path then holds nothing defined).
    const uint32_t reported = PlatGetWindowsDirectory(path, kPathSize);
    if (reported == 0 || reported >= kPathSize) return Fail(path);
    const uint32_t length = TextLength(path, kPathSize);
    if (length == 0 || length >= kPathSize) return Fail(path);

    // The pattern brings its own backslash: a directory that ends with one
    // (the root of a drive) has it written over, so exactly one separates
    // the directory from the name either way.
    const uint32_t nameAt = path[length - 1] == '\\' ? length - 1 : length;
    // Room for the longest name the counter can give, and its zero, so that
    // no name is ever cut or written past the buffer.
    if (nameAt + kTempNameMaxLength + 1 > kPathSize) return Fail(path);

    char *name = path + nameAt;
    uint16_t counter = 0;
    for (uint32_t tried = 0; tried < kCounterValues; ++tried) {
        PlatFormatNumber(name, tempNamePattern, counter);
        ++counter;
        if (PlatFileAccess(path, kAccessExists) != 0) return true;
    }
    return Fail(path);
}
