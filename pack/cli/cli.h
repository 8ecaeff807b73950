// cli.h: gantry-pack's command line: the commands and their help.
#ifndef GANTRY_PACK_CLI_CLI_H
#define GANTRY_PACK_CLI_CLI_H

#include <cstdio>
#include <string>
#include <vector>

namespace pack {

// The project's version (CMakeLists.txt), as `gantry-pack --version` prints it.
extern const char *const kToolVersion;
extern const char *const kToolHelp;
extern const char *const kInspectHelp;

// args without the program name. Results go to out, messages to err.
// Returns the exit status (pack/common/pack_exit_codes.h).
int RunCli(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);

int RunBuildCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);
int RunInspectCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);

} // namespace pack

#endif // GANTRY_PACK_CLI_CLI_H
