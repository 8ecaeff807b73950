// texts.h: the launcher's fixed texts: the caption and messages of its message
// boxes and the file-name pattern of the temporary installer library.
//
// Each text has a room of characters it must fit (the terminating zero not
// counted); the static_asserts below hold every text to its room, so that a
// rewording that grows too long fails the build instead of the layout.
#ifndef GANTRY_LAUNCHER_TEXTS_H
#define GANTRY_LAUNCHER_TEXTS_H

#include <stdint.h>

// The caption of every message box the launcher shows.
inline constexpr char messageCaption[] = "Setup";
// The one message for every failure of the launch: an archive that cannot be
// opened or read, a size that differs from the header's, a temporary file
// that cannot be made, an extraction that failed.
inline constexpr char genericErrorText[] = "The setup files are damaged or missing.";
// The extracted installer library cannot be loaded or has no main entry.
inline constexpr char libraryFailedText[] = "Setup could not be started.";
// The installed library the header names is missing, of another size,
// cannot be loaded or has no main entry.
inline constexpr char namedLibraryFailedText[] =
    "The installed setup program is missing or cannot be started.";
// File name of the temporary installer library, appended to the Windows
// directory: it begins with the path separator and holds one unsigned
// conversion, which receives a 16-bit counter.
inline constexpr char tempNamePattern[] = "\\gantry%u.dll";

enum : uint32_t {
    kMessageCaptionRoom = 7,
    kGenericErrorRoom = 39,
    kLibraryFailedRoom = 31,
    kNamedLibraryFailedRoom = 67,
    kTempNamePatternRoom = 15,
};

static_assert(sizeof(messageCaption) - 1 <= kMessageCaptionRoom, "caption room");
static_assert(sizeof(genericErrorText) - 1 <= kGenericErrorRoom, "generic message room");
static_assert(sizeof(libraryFailedText) - 1 <= kLibraryFailedRoom, "library message room");
static_assert(sizeof(namedLibraryFailedText) - 1 <= kNamedLibraryFailedRoom, "named library message room");
static_assert(sizeof(tempNamePattern) - 1 <= kTempNamePatternRoom, "name pattern room");
static_assert(tempNamePattern[0] == '\\', "the name pattern begins with the separator");

// The pattern's only '%' is the one "%u" conversion: nothing else of it is
// formatted, so its printed length is known (see kTempNameMaxLength).
constexpr bool HoldsOneUnsignedConversion(const char *pattern) {
    uint32_t conversions = 0;
    for (; *pattern; ++pattern) {
        if (*pattern != '%') continue;
        if (pattern[1] != 'u') return false;
        ++conversions;
        ++pattern;
    }
    return conversions == 1;
}
static_assert(HoldsOneUnsignedConversion(tempNamePattern), "one %u and no other conversion");

enum : uint32_t {
    kCounterMaxDigits = 5, // 65535, the largest 16-bit counter
    kConversionLength = 2, // "%u"
    // The longest name the pattern prints, separator included, zero excluded.
    kTempNameMaxLength = sizeof(tempNamePattern) - 1 - kConversionLength + kCounterMaxDigits,
};

#endif // GANTRY_LAUNCHER_TEXTS_H
