// build_options.h: the parser of what `gantry-pack build` is told, into
// build/build_request.h's BuildOptions. The options themselves, their help
// and their handlers are the rows of build_option_table.h.
#ifndef GANTRY_PACK_CLI_BUILD_OPTIONS_H
#define GANTRY_PACK_CLI_BUILD_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "pack/build/build_request.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

// Parses the arguments after "build". Fails with kExitUsage and a message
// naming the option. Checks the combinations: output, stub and a library
// are required; --first in plain mode only, and required there; the install
// options only with --install or --install-dir; the installed library's
// name within 254 characters. One operand names a project file
// (project_file.h): its settings come first and the options on the command
// line after them, so that a value given there replaces the file's and a
// file, folder or exclusion given there is added to the file's. The files
// themselves and their destination paths are checked later, all at once
// (install_plan.h).
Status ParseBuildOptions(const std::vector<std::string> &args, BuildOptions *options);

// SOURCE_DATE_EPOCH's value as the reproducible-builds convention writes it:
// decimal digits alone, seconds since 1970-01-01 UTC, at most what a FILETIME
// holds. nullptr or an empty value leaves the options as they are; anything
// else fails with kExitUsage and a message naming the variable.
Status ParseSourceDateEpoch(const char *text, BuildOptions *options);

// The product options' values (product_options.cpp): --scope, --id, and
// --version or --publisher (one line of 1..bound bytes of UTF-8 into *out),
// and --registry's KEY|NAME|TYPE|DATA; each fails with kExitUsage naming
// the option. CheckProductOptions checks them together once all are read,
// and ApplyProductOptions copies them into the manifest.
Status ParseScope(const std::string &value, BuildOptions *options);
Status ParseProductId(const std::string &value, BuildOptions *options);
Status ParseProductText(const std::string &option, const std::string &value, uint32_t bound,
                        std::string *out);
Status ParseRegistryValue(const std::string &text, ManifestRegistryValue *out);
// --file-type .EXT|PROGID|DESCRIPTION|ICON|COMMAND: the registry values of
// a file type below Software\Classes (HKLM's or HKCU's by scope), appended
// to *out: .EXT's default value PROGID, PROGID's DESCRIPTION, its
// DefaultIcon ICON (left out when empty) and its shell\open\command
// COMMAND (the rest of the text).
Status ParseFileType(const std::string &text, std::vector<ManifestRegistryValue> *out);
// --path-entry FOLDER: one entry of the PATH list (no ";" or quote), a
// folder variable's folder ($DEST\bin) or an absolute one.
Status ParsePathEntry(const std::string &text, std::vector<std::string> *out);
Status CheckProductOptions(const BuildOptions &options);

// The page options' values (page_options.cpp): --license (the file is
// read later, by ReadLicense) and --run-label; CheckPageOptions checks them
// against the rest once all are read.
Status ParseLicenseOption(const std::string &value, BuildOptions *options);
Status ParseRunLabel(const std::string &value, BuildOptions *options);
Status CheckPageOptions(const BuildOptions &options);
// One --shortcut value (syntax in shortcut_option.cpp), checked as the
// manifest's reader checks it, ".lnk" added to a link that lacks it; and the
// check across all of them (no two links naming one file).
Status ParseShortcut(const std::string &text, ManifestShortcut *out);
Status CheckShortcuts(const std::vector<ManifestShortcut> &shortcuts);

// The resource options (resource_options.cpp), as the table's handlers
// store them: --execution-level (asInvoker, requireAdministrator or
// highestAvailable), --copyright (one line of UTF-8) and --icon (a path,
// read at the build).
Status ParseExecutionLevelOption(const std::string &value, BuildOptions *options);
Status ParseCopyright(const std::string &value, BuildOptions *options);
Status ParseIconOption(const std::string &value, BuildOptions *options);

} // namespace pack

#endif // GANTRY_PACK_CLI_BUILD_OPTIONS_H
