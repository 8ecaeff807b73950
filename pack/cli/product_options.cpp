// product_options.cpp: the options of `gantry-pack build` that make a
// setup a product: --scope, --id, --version, --publisher, --registry and
// --shortcut (parsed in shortcut_option.cpp), and the checks
// of a destination that holds folder variables. The installer library reads
// the same values from the manifest (format/manifest.h) with the same
// bounds, so that what is accepted here installs.
#include <cctype>
#include <cstdlib>

#include "format/folder_variables.h"
#include "format/install_path.h"
#include "pack/cli/build_options.h"
#include "pack/common/arg_reader.h"

namespace pack {

namespace {

// The variables a per-user destination may begin with: folders of the
// user's own profile.
bool IsPerUserFolder(const std::string &destination) {
    for (FolderVariable v : {kFolderLocalAppData, kFolderAppData}) {
        const std::string name = FolderVariableName(v);
        if (destination.compare(0, name.size(), name) == 0 &&
            (destination.size() == name.size() || destination[name.size()] == '\\' ||
             destination[name.size()] == '/'))
            return true;
    }
    return false;
}

bool SameName(const std::string &a, const char *b) {
    std::string other = b;
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

} // namespace

Status ParseRegistryValue(const std::string &text, ManifestRegistryValue *out) {
    const std::string why = "--registry: \"" + text + "\": ";
    size_t first = text.find('|'), second = first == std::string::npos ? first : text.find('|', first + 1);
    size_t third = second == std::string::npos ? second : text.find('|', second + 1);
    if (third == std::string::npos) return Usage(why + "give KEY|NAME|TYPE|DATA");
    out->key = text.substr(0, first);
    out->name = text.substr(first + 1, second - first - 1);
    const std::string type = text.substr(second + 1, third - second - 1);
    out->data = text.substr(third + 1);
    if (type == "string")
        out->type = kRegistryString;
    else if (type == "expand")
        out->type = kRegistryExpand;
    else if (type == "dword")
        out->type = kRegistryDword;
    else
        return Usage(why + "the type \"" + type + "\" is not string, expand or dword");
    if (!IsSingleLine(text) || !IsUtf8(text)) return Usage(why + "not one line of UTF-8");
    if (!IsRegistryKeyPath(out->key))
        return Usage(why + "the key must be 1.." + std::to_string(kRegistryKeyMax) +
                     " bytes of names separated by single \\, below HKLM or HKCU");
    if (out->name.empty() || out->name.size() > kRegistryNameMax)
        return Usage(why + "the name must be 1.." + std::to_string(kRegistryNameMax) + " bytes");
    if (out->data.empty() || out->data.size() > kRegistryDataMax)
        return Usage(why + "the data must be 1.." + std::to_string(kRegistryDataMax) + " bytes");
    if (out->type == kRegistryDword) {
        char *end = nullptr;
        const unsigned long long number = std::strtoull(out->data.c_str(), &end, 10);
        if (!std::isdigit(static_cast<unsigned char>(out->data[0])) || *end != '\0' || number > 0xFFFFFFFFull)
            return Usage(why + "a dword's data is a decimal number up to 4294967295");
        out->data = std::to_string(number); // the form the manifest reads
    }
    return Ok();
}

Status ParseScope(const std::string &value, BuildOptions *options) {
    if (value == kScopeMachine)
        options->perUser = false;
    else if (value == kScopeUser)
        options->perUser = true;
    else
        return Usage("--scope: \"" + value + "\" is neither machine nor user");
    return Ok();
}

Status ParseProductId(const std::string &value, BuildOptions *options) {
    if (!IsProductId(value))
        return Usage("--id: \"" + value + "\" is not 1.." + std::to_string(kProductIdMax) +
                     " of the letters, digits and . _ - { }");
    options->id = value;
    return Ok();
}

Status ParseProductText(const std::string &option, const std::string &value, uint32_t bound,
                        std::string *out) {
    if (value.empty() || !IsSingleLine(value) || !IsUtf8(value) || value.size() > bound)
        return Usage(option + ": \"" + value + "\" is not one line of 1.." + std::to_string(bound) +
                     " bytes of UTF-8");
    *out = value;
    return Ok();
}

Status CheckProductOptions(const BuildOptions &options) {
    if (options.id.empty() && (!options.version.empty() || !options.publisher.empty()))
        return Usage("build: --version and --publisher need --id");
    const std::string destination = EffectiveDestination(options);
    std::string unknown;
    if (FindUnknownVariable(destination, &unknown))
        return Usage("--destination: \"" + destination + "\": " + unknown + " is not a folder variable");
    FolderVariable which;
    if (HasFolderVariable(destination, &which) && which == kFolderDest)
        return Usage("--destination: \"" + destination + "\": $DEST stands for the destination itself");
    // The installer's own rule (format/install_path.h), with each folder
    // variable at its typical value: a destination it refuses would make a
    // setup that every install fails.
    std::string normalized;
    if (!NormalizeDestination(TypicalDestination(destination), &normalized))
        return Usage("--destination: \"" + destination +
                     "\": not a folder the installer accepts: it must be absolute (C:\\... or "
                     "\\\\server\\share\\...), hold no control character, none of < > \" | ? * and no ':' "
                     "but the drive's, and be at most " +
                     std::to_string(kWindowsFolderMax) + " bytes");
    Status status = CheckShortcuts(options.shortcuts);
    if (!status.ok()) return status;
    if (options.perUser && !IsPerUserFolder(destination))
        return Usage("--destination: \"" + destination +
                     "\": a per-user setup (--scope user) installs into the "
                     "user's profile: begin it with $LOCALAPPDATA or $APPDATA");
    // Only the uninstaller removes shortcuts and registry values, and only a
    // setup with an id gets one: without it they would stay for good.
    if (options.id.empty() && (!options.registry.empty() || !options.shortcuts.empty()))
        return Usage(std::string("build: ") + (options.shortcuts.empty() ? "--registry" : "--shortcut") +
                     " needs --id: only the uninstaller of a product removes what it makes, and a setup "
                     "without --id has none");
    return Ok();
}

bool IsUninstallerName(const std::string &path) {
    return SameName(path, kUninstallerName) || SameName(path, kRecordName);
}

std::string TypicalDestination(const std::string &destination) {
    FolderValues typical;
    for (int v = 0; v < kFolderVariableCount; ++v)
        typical.value[v] = TypicalFolderValue(static_cast<FolderVariable>(v));
    std::string out = destination;
    ExpandFolderVariables(destination, typical, SIZE_MAX, &out);
    return out;
}

void ApplyProductOptions(const BuildOptions &options, Manifest *manifest) {
    manifest->perUser = options.perUser;
    manifest->id = options.id;
    manifest->version = options.version;
    manifest->publisher = options.publisher;
    manifest->registry = options.registry;
    manifest->shortcuts = options.shortcuts;
}

} // namespace pack
