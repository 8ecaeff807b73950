// extract_command.h: `gantry-pack extract`: one entry decoded through the engine.
#ifndef GANTRY_PACK_READ_EXTRACT_COMMAND_H
#define GANTRY_PACK_READ_EXTRACT_COMMAND_H

#include <cstdio>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

extern const char *const kExtractHelp;

// Runs the command on its arguments (after "extract"). Decoded bytes go to
// `out` (or to -o OUT, written beside it and renamed when the entry
// verified); messages go to `err`. Returns the exit status.
int RunExtract(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);

} // namespace pack

#endif // GANTRY_PACK_READ_EXTRACT_COMMAND_H
