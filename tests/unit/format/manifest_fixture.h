// manifest_fixture.h: what the manifest reader's tests share: the lines
// every manifest needs before its own, and a reader call on an exact-size
// copy of a text, so that the sanitizer sees any read past its end.
#ifndef GANTRY_TESTS_UNIT_FORMAT_MANIFEST_FIXTURE_H
#define GANTRY_TESTS_UNIT_FORMAT_MANIFEST_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"

namespace manifesttest {

inline constexpr char kHead[] = "gantry-manifest 1\n"
                                "title T\n"
                                "destination C:\\T\n"
                                "header-length 81\n"
                                "layout raw\n";
inline constexpr uint32_t kTail = 6; // the first line after kHead

// ParseManifest on `text`; *line, when given, gets the reader's line number.
inline ManifestResult Parse(const std::string &text, Manifest *out, uint32_t *line = nullptr) {
    std::vector<uint8_t> exact(text.begin(), text.end());
    uint32_t ignored = 0;
    return ParseManifest(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()), out,
                         line != nullptr ? line : &ignored);
}

} // namespace manifesttest

#endif // GANTRY_TESTS_UNIT_FORMAT_MANIFEST_FIXTURE_H
