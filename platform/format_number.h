// format_number.h: wsprintf with one 32-bit argument on the C library, shared
// by the two host platforms (posix.cpp and fake.cpp).
#ifndef GANTRY_PLATFORM_FORMAT_NUMBER_H
#define GANTRY_PLATFORM_FORMAT_NUMBER_H

#include <stddef.h>
#include <stdint.h>

namespace posix {

// wsprintf writes at most 1024 bytes, the terminating zero included.
constexpr size_t kFormatLimit = 1024;

// PlatFormatNumber's contract: writes at most kFormatLimit bytes to
// destination and returns the characters written (0 for a null destination or
// pattern). A conversion the single argument cannot serve (a string, a second
// argument, '*') prints as text instead of reading an argument that is not
// there.
int32_t FormatNumber(char *destination, const char *pattern, uint32_t value);

} // namespace posix

#endif // GANTRY_PLATFORM_FORMAT_NUMBER_H
