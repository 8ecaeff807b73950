// scratch_files.cpp: temporary folders and whole-file reads and writes.
#include "scratch_files.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testcommon {

// Gives a test its own folder and moves whole files in and out of memory as bytes. `TempDir` owns
// the folder from constructor to destructor, and the read and write helpers work on any path.
TempDir::TempDir(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    // `mkdtemp` replaces the X's in place, so `pattern` then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Takes the error from `remove_all`, so a failed clean-up is not thrown from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool ReadBytes(const std::string &path, std::vector<uint8_t> *bytes) {
    bytes->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    ReadBytes(path, &bytes);
    return bytes;
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in `good()`.
    out.close();
    return out.good();
}

} // namespace testcommon
