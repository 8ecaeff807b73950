// man_main.cpp: gantry-pack-man VERSION DATE OUT writes gantry-pack(1)
// (man_page.h) to OUT; the build runs it, and it is not installed.
#include <cstdio>
#include <string>

#include "pack/cli/man_page.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: gantry-pack-man VERSION DATE OUT\n", stderr);
        return 2;
    }
    const std::string page = pack::ManPage(argv[1], argv[2]);
    std::FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "gantry-pack-man: %s: cannot be created\n", argv[3]);
        return 3;
    }
    bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "gantry-pack-man: %s: write failed\n", argv[3]);
        std::remove(argv[3]);
        return 3;
    }
    return 0;
}
