// pack_exit_codes.h: gantry-pack's exit statuses and the result type its functions
// pass around.
//
// The statuses are part of the tool's interface (scripts test them); they are
// listed in every command's --help and are never renumbered.
#ifndef GANTRY_PACK_COMMON_PACK_EXIT_CODES_H
#define GANTRY_PACK_COMMON_PACK_EXIT_CODES_H

#include <string>
#include <utility>

namespace pack {

enum ExitCode : int {
    kExitOk = 0,           // done; everything decoded and verified
    kExitVerifyFailed = 1, // an entry did not decode, a CRC-32 or size differed, a header is inconsistent
    kExitUsage = 2,        // bad command line: unknown option, bad or conflicting value
    kExitIo = 3,           // an input cannot be read or is not what it must be, an output cannot be written
};

// code kExitOk with an empty message, or a failure with a one-line message
// that names the file concerned and the reason.
struct Status {
    int code = kExitOk;
    std::string message;
    bool ok() const { return code == kExitOk; }
};

inline Status Ok() { return Status(); }
inline Status Fail(int code, std::string message) { return Status{code, std::move(message)}; }
// A bad command line or a bad value in it, as every command reports one.
inline Status Usage(const std::string &message) { return Fail(kExitUsage, message); }

} // namespace pack

#endif // GANTRY_PACK_COMMON_PACK_EXIT_CODES_H
