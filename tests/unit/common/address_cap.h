// address_cap.h: a test's process held to an address-space cap, for the
// tests that prove a walk or a report stays bounded whatever its input
// claims. Run it in a death test's child (EXPECT_EXIT), so that the cap
// ends with the child.
#ifndef GANTRY_TESTS_UNIT_COMMON_ADDRESS_CAP_H
#define GANTRY_TESTS_UNIT_COMMON_ADDRESS_CAP_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace testcommon {

// Under AddressSanitizer no cap is set: the sanitizer reserves terabytes of
// shadow memory up front, so any cap that means something fails at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressCapApplies = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressCapApplies = false;
#else
constexpr bool kAddressCapApplies = true;
#endif
#else
constexpr bool kAddressCapApplies = true;
#endif

// The address space the process holds now, from /proc/self/statm (pages).
inline uint64_t AddressSpaceNow() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Caps the process's address space at `bytes` (nothing under the
// sanitizer); a cap that cannot be set ends the process with status 2, which
// no capped body exits with.
inline void CapAddressSpace(uint64_t bytes) {
    if (!kAddressCapApplies) return;
    rlimit cap;
    cap.rlim_cur = cap.rlim_max = bytes;
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
}

} // namespace testcommon

#endif // GANTRY_TESTS_UNIT_COMMON_ADDRESS_CAP_H
