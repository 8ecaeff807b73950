// main.cpp: gantry-pack's entry point; all of the tool is in gantry_pack_lib.
#include <cstdio>
#include <string>
#include <vector>

#include "pack/cli/cli.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = pack::RunCli(args, stdout, stderr);
    if (std::fflush(stdout) != 0 && status == 0) status = 3; // output could not be written
    return status;
}
