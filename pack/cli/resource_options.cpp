// resource_options.cpp: the options of `gantry-pack build` for the setup's
// own resources (pack/resources/setup_resources.h): --execution-level,
// --copyright and --icon, as the option table's rows store them, and the
// execution level a setup gets without the first.
#include "format/install_path.h"
#include "format/manifest.h"
#include "pack/cli/build_options.h"
#include "pack/common/arg_reader.h"
#include "pack/resources/setup_resources.h"

namespace pack {

namespace {

// A version information string is counted in 16-bit units (wLength), and a
// copyright line is short: the bound keeps the whole block far inside it.
constexpr size_t kCopyrightMax = 256;

} // namespace

Status ParseExecutionLevelOption(const std::string &value, BuildOptions *options) {
    ExecutionLevel level;
    if (!ParseExecutionLevel(value, &level))
        return Usage("--execution-level: \"" + value +
                     "\" is not asInvoker, requireAdministrator or highestAvailable");
    options->executionLevel = value;
    return Ok();
}

Status ParseCopyright(const std::string &value, BuildOptions *options) {
    if (value.empty() || !IsSingleLine(value) || !IsUtf8(value) || value.size() > kCopyrightMax)
        return Usage("--copyright: \"" + value + "\" is not one line of 1.." + std::to_string(kCopyrightMax) +
                     " bytes of UTF-8");
    options->copyright = value;
    return Ok();
}

Status ParseIconOption(const std::string &value, BuildOptions *options) {
    if (value.empty()) return Usage("--icon: empty");
    options->icon = value;
    return Ok();
}

std::string EffectiveExecutionLevel(const BuildOptions &options) {
    if (!options.executionLevel.empty()) return options.executionLevel;
    const bool machine = options.installMode() && !options.perUser;
    return ExecutionLevelName(machine ? ExecutionLevel::kRequireAdministrator : ExecutionLevel::kAsInvoker);
}

} // namespace pack
