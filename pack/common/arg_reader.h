// arg_reader.h: walking a command line of "--name value", "--name=value",
// flags and operands, with the value parsers the commands share.
//
// Kept rather than CLI11: the tool's messages and exit statuses are part of
// its interface (scripts and the tests check them, "--level: \"13\" is not
// 1..12", "unknown option --fast"), and a build reads the project file's
// settings and then the command line as one ordered stream, each argument
// knowing the file line it came from; CLI11 parses into variables at once,
// with messages of its own.
#ifndef GANTRY_PACK_COMMON_ARG_READER_H
#define GANTRY_PACK_COMMON_ARG_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string> &args) : args_(args) {}

    // Advances to the next argument; false at the end. After it, option()
    // is the option's name ("--level", "-o") or empty for an operand.
    bool Next();
    const std::string &option() const { return option_; }
    const std::string &operand() const { return operand_; }
    // The index in args of the argument Next() last stepped to.
    size_t index() const { return current_; }
    // The option's value: after '=' or the next argument. Fails (usage) when
    // there is none.
    Status Value(std::string *value);
    // A flag given as "--flag=value" is a usage error; call for flags.
    Status NoValue() const;

private:
    const std::vector<std::string> &args_;
    size_t next_ = 0;
    size_t current_ = 0;
    std::string option_, operand_, inlineValue_;
    bool hasInline_ = false;
    bool operandsOnly_ = false; // after "--"
};

// Unsigned numbers: decimal or 0x hex, at most max. With units, a suffix k,
// K, m, M, g or G multiplies by 1024, 1024^2 or 1024^3.
Status ParseUnsigned(const std::string &option, const std::string &text, uint64_t max, bool units,
                     uint64_t *value);
Status ParseSigned16(const std::string &option, const std::string &text, int16_t *value);

} // namespace pack

#endif // GANTRY_PACK_COMMON_ARG_READER_H
