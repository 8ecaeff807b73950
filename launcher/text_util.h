// text_util.h: bounded string helpers for the launcher's fixed-size buffers.
//
// The launcher runs without a C runtime, so it has its own length and copy.
// Both take the room of the buffer they look at or write to and never touch a
// byte beyond it; a copy that cannot fit reports failure instead of cutting
// the text short.
#ifndef GANTRY_LAUNCHER_TEXT_UTIL_H
#define GANTRY_LAUNCHER_TEXT_UTIL_H

#include <stdint.h>

// The number of characters before the first zero byte among the first `room`
// bytes of `text`; `room` when none of them is zero.
inline uint32_t TextLength(const char *text, uint32_t room) {
    uint32_t length = 0;
    while (length < room && text[length] != 0) ++length;
    return length;
}

// Copies the zero-terminated `source`, its zero included, into `destination`
// of `room` bytes. Returns false, leaving `destination` empty (when it has
// room for the zero), if the text and its zero do not fit.
inline bool CopyText(char *destination, uint32_t room, const char *source) {
    for (uint32_t i = 0; i < room; ++i) {
        destination[i] = source[i];
        if (source[i] == 0) return true;
    }
    if (room > 0) destination[0] = 0;
    return false;
}

#endif // GANTRY_LAUNCHER_TEXT_UTIL_H
