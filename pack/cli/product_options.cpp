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

Status ParseFileType(const std::string &text, std::vector<ManifestRegistryValue> *out) {
    const std::string why = "--file-type: \"" + text + "\": ";
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 4) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos) return Usage(why + "give .EXT|PROGID|DESCRIPTION|ICON|COMMAND");
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(text.substr(start)); // the command: the rest, | and all
    const std::string &extension = fields[0], &progId = fields[1];
    if (extension.size() < 2 || extension[0] != '.' ||
        extension.find_first_of("\\. ", 1) != std::string::npos)
        return Usage(why + "the extension is a dot and a name without \\, . or space (.txt)");
    if (progId.empty() || progId.find_first_of("\\ ") != std::string::npos || progId[0] == '.')
        return Usage(why +
                     "the ProgID is a name without \\ or space, not beginning with a dot (Vendor.App.1)");
    if (fields[2].empty() || fields[4].empty())
        return Usage(why + "the description and the command are required");
    const std::string classes = "Software\\Classes\\";
    const std::string values[][2] = {{classes + extension, progId},
                                     {classes + progId, fields[2]},
                                     {classes + progId + "\\DefaultIcon", fields[3]},
                                     {classes + progId + "\\shell\\open\\command", fields[4]}};
    for (const auto &value : values) {
        if (value[1].empty()) continue; // no icon
        ManifestRegistryValue parsed;
        Status status = ParseRegistryValue(value[0] + "|@|string|" + value[1], &parsed);
        if (!status.ok()) return Usage(why + status.message);
        out->push_back(parsed);
    }
    return Ok();
}

Status ParsePathEntry(const std::string &text, std::vector<std::string> *out) {
    const std::string why = "--path-entry: \"" + text + "\": ";
    if (!IsSingleLine(text) || !IsUtf8(text)) return Usage(why + "not one line of UTF-8");
    if (!IsPathEntry(text))
        return Usage(why + "one folder of 1.." + std::to_string(kPathEntryMax) +
                     " bytes, without \";\" (which parts the list) or a quote");
    const bool absolute = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                          text[1] == ':' && text[2] == '\\';
    if (text[0] != '$' && !absolute)
        return Usage(why + "begin it with a folder variable ($DEST\\bin) or a drive (C:\\...)");
    out->push_back(text);
    return Ok();
}

Status CheckProductOptions(const BuildOptions &options) {
    if (options.id.empty() && (!options.version.empty() || !options.publisher.empty()))
        return Usage("build: --version and --publisher need --id");
    if (!options.runAfterFolder.empty() && !options.hasRunAfter)
        return Usage("build: --run-after-folder needs --run-after");
    if (options.id.empty() && !options.pathEntries.empty())
        return Usage("build: --path-entry needs --id (its uninstaller takes the entry out again)");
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
        return Usage(std::string("build: ") +
                     (options.shortcuts.empty() ? "--registry (and --file-type)" : "--shortcut") +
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

namespace {

// Values Windows keeps that many programs change: the environment's lists
// and folders (machine and user), and the shell's start-up list.
struct SystemValue {
    const char *key; // below HKLM or HKCU
    const char *name;
};
const SystemValue kSystemValues[] = {
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "PATHEXT"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "PSModulePath"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "TEMP"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "TMP"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "ComSpec"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "windir"},
    {"Environment", "Path"},
    {"Environment", "TEMP"},
    {"Environment", "TMP"},
    {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell"},
    {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit"},
};

} // namespace

void RegistryWarnings(const BuildOptions &options, std::vector<std::string> *warnings) {
    for (const ManifestRegistryValue &value : options.registry)
        for (const SystemValue &known : kSystemValues)
            if (SameName(value.key, known.key) && SameName(value.name, known.name))
                warnings->push_back("--registry " + value.key + "|" + value.name +
                                    " writes over a value Windows keeps; the uninstall puts back the value " +
                                    "the install found, losing any change made to it since");
}

namespace {

// The file below $DEST that `target` names ("" when it does not begin
// with $DEST\), and whether it is one of `installed`.
bool NamesMissingFile(const std::string &target, const std::vector<std::string> &installed) {
    const std::string prefix = "$DEST\\";
    if (target.size() <= prefix.size() || !SameName(target.substr(0, prefix.size()), prefix.c_str()))
        return false;
    const std::string below = target.substr(prefix.size());
    if (below.find('$') != std::string::npos) return false; // another variable: not known here
    for (const std::string &file : installed)
        if (SameName(file, below.c_str())) return false;
    return true;
}

} // namespace

void TargetWarnings(const BuildOptions &options, const std::vector<std::string> &installed,
                    std::vector<std::string> *warnings) {
    for (const ManifestShortcut &shortcut : options.shortcuts)
        if (NamesMissingFile(shortcut.target, installed))
            warnings->push_back("--shortcut " + shortcut.link + ": its target " + shortcut.target +
                                " is not a file this setup installs");
    if (!options.hasRunAfter) return;
    std::string program = options.runAfter;
    if (!program.empty() && program[0] == '"') {
        const size_t end = program.find('"', 1);
        program = program.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else {
        program = program.substr(0, program.find(' '));
    }
    if (NamesMissingFile(program, installed))
        warnings->push_back("--run-after: " + program + " is not a file this setup installs");
}

void ApplyProductOptions(const BuildOptions &options, Manifest *manifest) {
    manifest->perUser = options.perUser;
    manifest->id = options.id;
    manifest->version = options.version;
    manifest->publisher = options.publisher;
    manifest->registry = options.registry;
    manifest->pathEntries = options.pathEntries;
    manifest->allowDowngrade = options.allowDowngrade;
    manifest->minWindows = options.minWindows;
    manifest->runAfterFolder = options.runAfterFolder;
    manifest->shortcuts = options.shortcuts;
}

} // namespace pack
