// install_rules.cpp: positions, volume names and destination text for the
// standard installer library (contracts in install_rules.h).
#include "installer/rules/install_rules.h"

#include <string.h>

namespace {

bool FitsStream(int64_t position) { return position >= 0 && position <= INT32_MAX; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldForCompare(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

// True when `full` is `prefix` exactly, or `prefix` is a folder above it.
bool IsPathOrFolderAbove(const std::string &prefix, const std::string &full) {
    if (prefix.empty() || prefix.size() > full.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (FoldForCompare(prefix[i]) != FoldForCompare(full[i])) return false;
    }
    return prefix.size() == full.size() || IsSeparator(full[prefix.size()]);
}

} // namespace

bool ComputeFilesBase(const Manifest &manifest, int32_t payloadBase, uint32_t manifestStored,
                      uint32_t libraryStored, int32_t *base) {
    int64_t b = static_cast<int64_t>(payloadBase) + manifest.headerLength + manifestStored + libraryStored;
    if (payloadBase < 0 || !FitsStream(b)) return false;
    for (const ManifestFile &file : manifest.files) {
        if (!FitsStream(b + file.offset + file.stored)) return false;
    }
    for (const ManifestVolume &volume : manifest.volumes) {
        if (!FitsStream(b + volume.start)) return false;
    }
    *base = static_cast<int32_t>(b);
    return true;
}

uint32_t VolumeForPosition(const Manifest &manifest, int32_t base, int32_t position, int32_t *volumeStart) {
    uint32_t number = 1;
    int64_t start = 0;
    for (const ManifestVolume &volume : manifest.volumes) {
        int64_t absolute = static_cast<int64_t>(base) + volume.start;
        if (absolute > position) break; // starts increase, so no later one qualifies
        number = volume.number;
        start = absolute;
    }
    *volumeStart = static_cast<int32_t>(start);
    return number;
}

int32_t EntryReadPosition(int32_t base, const ManifestFile &file, bool zipLayout, bool headerPending,
                          int32_t remaining) {
    int64_t entryStart = static_cast<int64_t>(base) + file.offset;
    if (zipLayout && headerPending) return static_cast<int32_t>(entryStart);
    int64_t dataEnd = entryStart + file.stored - (zipLayout ? 0 : kRawTrailerBytes);
    int64_t position = dataEnd - (remaining > 0 ? remaining : 0);
    if (position < entryStart) position = entryStart; // a remaining count larger than the entry
    return static_cast<int32_t>(position);
}

bool MakeVolumePath(const std::string &programPath, uint32_t number, std::string *out) {
    if (number < kVolumeNumberMin || number > kVolumeNumberMax) return false;
    size_t nameStart = programPath.find_last_of("\\/:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = programPath.rfind('.');
    size_t stemEnd = (dot != std::string::npos && dot >= nameStart) ? dot : programPath.size();
    std::string path = programPath.substr(0, stemEnd);
    path += ".w";
    path += static_cast<char>('0' + number / 10);
    path += static_cast<char>('0' + number % 10);
    if (path.size() > kPathMax) return false;
    *out = path;
    return true;
}

bool FindDestinationArgument(const char *commandLine, std::string *value) {
    if (commandLine == nullptr) return false;
    const char *found = nullptr;
    bool quotedToken = false;
    for (const char *p = commandLine; *p != '\0' && found == nullptr; ++p) {
        if (p != commandLine && p[-1] != ' ') continue;
        // /D=... as typed, or the whole token in quotes,  "/D=..."  as a
        // program that quotes each argument holding spaces passes it on.
        quotedToken = p[0] == '"';
        const char *q = quotedToken ? p + 1 : p;
        if (q[0] == '/' && q[1] == 'D' && q[2] == '=') found = q + 3;
    }
    if (found == nullptr) return false;
    std::string v(found);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    if (quotedToken) {
        if (!v.empty() && v.back() == '"') v.pop_back();
    } else if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        v = v.substr(1, v.size() - 2);
    }
    *value = v;
    return true;
}

size_t DestinationRootLength(const std::string &destination) {
    if (destination.size() >= 2 && destination[0] == '\\' && destination[1] == '\\') {
        size_t serverEnd = destination.find('\\', 2);
        if (serverEnd == std::string::npos) return destination.size();
        size_t shareEnd = destination.find('\\', serverEnd + 1);
        return shareEnd == std::string::npos ? destination.size() : shareEnd;
    }
    return destination.size() < 3 ? destination.size() : 3;
}

bool JoinDestinationPath(const std::string &destination, const std::string &relative, std::string *out) {
    std::string path = destination;
    if (path.empty() || path.back() != '\\') path += '\\';
    for (char c : relative) path += IsSeparator(c) ? '\\' : c;
    if (path.size() > kPathMax) return false;
    *out = path;
    return true;
}

namespace {

// "<prefix>NNNN.tmp" in the folder of `path`.
bool NumberedName(const std::string &path, const char *prefix, uint32_t number, std::string *out) {
    if (number >= kAsideTries) return false;
    size_t slash = path.find_last_of("\\/");
    std::string name = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    char digits[5]; // four digits, most significant first
    for (int i = 3; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    digits[4] = '\0';
    name += prefix;
    name += digits;
    name += ".tmp";
    if (name.size() > kPathMax) return false;
    *out = name;
    return true;
}

} // namespace

bool MakeAsidePath(const std::string &path, uint32_t number, std::string *out) {
    return NumberedName(path, "~gs", number, out);
}

bool MakeTempPath(const std::string &path, uint32_t number, std::string *out) {
    return NumberedName(path, "~gn", number, out);
}

bool IsInstallPath(const Manifest &manifest, const std::string &destination, const std::string &candidate) {
    // Compared below the destination, as the manifest names its files.
    std::string folder = destination;
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    if (candidate.size() <= folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (FoldForCompare(folder[i]) != FoldForCompare(candidate[i])) return false;
    }
    const std::string relative = candidate.substr(folder.size());
    for (const ManifestFile &file : manifest.files) {
        if (IsPathOrFolderAbove(relative, file.path)) return true;
    }
    return false;
}

namespace {

uint32_t VariablesIn(const std::string &text) {
    uint32_t named = 0;
    for (int32_t variable = 0; variable < kFolderVariableCount; ++variable)
        if (text.find(FolderVariableName(static_cast<FolderVariable>(variable))) != std::string::npos)
            named |= 1u << variable;
    return named;
}

} // namespace

uint32_t FolderVariablesNamed(const Manifest &manifest, const std::string &destination) {
    uint32_t named = VariablesIn(destination);
    if (manifest.hasRunAfter) named |= VariablesIn(manifest.runAfter) | VariablesIn(manifest.runAfterFolder);
    for (const ManifestRegistryValue &value : manifest.registry)
        named |= VariablesIn(value.key) | VariablesIn(value.name) | VariablesIn(value.data);
    for (const std::string &entry : manifest.pathEntries) named |= VariablesIn(entry);
    for (const ManifestShortcut &shortcut : manifest.shortcuts) {
        named |= (1u << kFolderStartMenu) | (1u << kFolderDesktop);
        named |= VariablesIn(shortcut.link) | VariablesIn(shortcut.target) | VariablesIn(shortcut.arguments) |
                 VariablesIn(shortcut.workingFolder) | VariablesIn(shortcut.iconPath) |
                 VariablesIn(shortcut.description);
    }
    return named;
}

ExpandResult ExpandRunAfter(const std::string &command, const FolderValues &values, char *out, size_t outSize,
                            FolderVariable *missing) {
    if (outSize == 0) return kExpandTooLong;
    out[0] = '\0';
    std::string result;
    const ExpandResult expanded = ExpandFolderVariables(command, values, outSize - 1, &result, missing);
    if (expanded != kExpandOk) return expanded;
    memcpy(out, result.c_str(), result.size() + 1);
    return kExpandOk;
}

bool ExpandRunAfter(const std::string &command, const std::string &destination, char *out, size_t outSize) {
    FolderValues values;
    values.value[kFolderDest] = destination;
    return ExpandRunAfter(command, values, out, outSize) == kExpandOk;
}

namespace {

// The last name of a folder, without the separators after it.
std::string LastName(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const size_t slash = folder.find_last_of("\\/");
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (name.size() == 2 && name[1] == ':') name.clear(); // a drive, not a folder's name
    return name;
}

bool SameNameIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::string BrowsedDestination(const std::string &chosen, const std::string &proposed) {
    const std::string name = LastName(proposed);
    if (name.empty() || SameNameIgnoringCase(LastName(chosen), name)) return chosen;
    const bool separated = !chosen.empty() && (chosen.back() == '\\' || chosen.back() == '/');
    return chosen + (separated ? "" : "\\") + name;
}
