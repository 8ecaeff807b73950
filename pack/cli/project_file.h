// project_file.h: the project file of `gantry-pack build setup.toml`, a TOML
// file (read with toml++) that holds what the build options hold, and the
// commented example `gantry-pack init` writes.
//
// The file's settings become build arguments, each with the place it came
// from, so that the one option parser checks both and a fault in the file
// names the file, the line and the key ("setup.toml line 7 (level):
// --level: \"13\" is not 1..12"). Relative paths in the file are relative to
// the file's own folder; so is `root`, which defaults to that folder.
// The keys are listed in kProjectExample, where each is explained.
#ifndef GANTRY_PACK_CLI_PROJECT_FILE_H
#define GANTRY_PACK_CLI_PROJECT_FILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

// Reads `path` into build arguments and, beside each, its origin. kExitIo
// when the file cannot be read; kExitUsage, naming the file, the line and
// the key, for a syntax error, an unknown key or a value of the wrong type.
Status ReadProjectFile(const std::string &path, std::vector<std::string> *args,
                       std::vector<std::string> *origins);

// The example project file, every key explained in a comment.
extern const char *const kProjectExample;

// `gantry-pack init [FILE]`: writes the example to FILE (default
// setup.toml), never over an existing file.
int RunInit(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);
extern const char *const kInitHelp; // `gantry-pack init --help`

} // namespace pack

#endif // GANTRY_PACK_CLI_PROJECT_FILE_H
