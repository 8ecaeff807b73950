// format_number.cpp: wsprintf with one 32-bit argument on snprintf (see
// format_number.h).
#include "platform/format_number.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace posix {

namespace {

// Rewrites a wsprintf pattern into one snprintf may safely take with one
// unsigned int argument: length modifiers are dropped (the argument is 32
// bits), the first integer or character conversion is kept, and every other
// conversion (a string, a second argument, '*') is escaped so that it prints
// as text instead of reading an argument that is not there. Sets *isSigned
// when the kept conversion is %d or %i.
std::string SafePattern(const char *pattern, bool *isSigned) {
    std::string out;
    bool used = false;
    *isSigned = false;
    const char *p = pattern;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += "%%";
            p += 2;
            continue;
        }
        const char *start = p++;
        std::string spec = "%";
        while (*p && std::strchr("-+ #0", *p)) spec += *p++;
        while (*p >= '0' && *p <= '9') spec += *p++;
        if (*p == '.') {
            spec += *p++;
            while (*p >= '0' && *p <= '9') spec += *p++;
        }
        while (*p == 'l' || *p == 'h' || *p == 'I') ++p; // wsprintf's l, h and I64
        if (*p == '6' && p[1] == '4') p += 2;
        char conversion = *p;
        if (!used && conversion != '\0' && std::strchr("diuxXoc", conversion)) {
            out += spec;
            out += conversion;
            *isSigned = conversion == 'd' || conversion == 'i';
            used = true;
            ++p;
            continue;
        }
        // Print the whole unsupported conversion literally.
        const char *end = conversion ? p + 1 : p;
        out += "%%";
        out.append(start + 1, end);
        p = end;
    }
    return out;
}

} // namespace

int32_t FormatNumber(char *destination, const char *pattern, uint32_t value) {
    if (destination == nullptr || pattern == nullptr) return 0;
    bool isSigned;
    std::string safe = SafePattern(pattern, &isSigned);
    int n = isSigned ? std::snprintf(destination, kFormatLimit, safe.c_str(), static_cast<int>(value))
                     : std::snprintf(destination, kFormatLimit, safe.c_str(), static_cast<unsigned>(value));
    if (n < 0) {
        destination[0] = '\0';
        n = 0;
    }
    return n < static_cast<int>(kFormatLimit) ? n : static_cast<int>(kFormatLimit - 1);
}

} // namespace posix
