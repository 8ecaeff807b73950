// scratch_files.h: a temporary folder per test, and whole files read and
// written as bytes.
#ifndef GANTRY_TESTS_UNIT_COMMON_SCRATCH_FILES_H
#define GANTRY_TESTS_UNIT_COMMON_SCRATCH_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

// A fresh folder under /tmp, named from `prefix`, removed with everything in
// it when the object goes. The program stops when none can be made: no test
// can run without it.
class TempDir {
public:
    explicit TempDir(const char *prefix = "gantry-test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file; false (and *bytes empty) when it cannot be read.
bool ReadBytes(const std::string &path, std::vector<uint8_t> *bytes);
std::vector<uint8_t> ReadBytes(const std::string &path); // empty when unreadable
// Creates or replaces the file; false when it cannot be written in full.
bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace testcommon

#endif // GANTRY_TESTS_UNIT_COMMON_SCRATCH_FILES_H
