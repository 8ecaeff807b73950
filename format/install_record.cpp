// install_record.cpp: reading, writing and checking the install record
// (format and rules in install_record.h). Lines and fields come from the
// shared line reader (line_reader.h); each key's value is read through the
// table below, after the one ordering rule of the record: keys in their
// rank's order, the first three once each and all of them present.
#include "format/install_record.h"

#include <string.h>

#include "format/line_reader.h"
#include "format/manifest.h"

namespace {

enum RecordRank : int {
    kRankNone = 0,
    kRankId,
    kRankScope,
    kRankDestination, // the last once-only and required key
    kRankRegistry,
    kRankValueKey,
    kRankValue,
    kRankPriorValue,
    kRankPathEntry,
    kRankFolder,
    kRankFile,
    kRankShortcut,
};

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "X:\..." or "\\server\share\...": the only forms the installer writes.
bool IsAbsolute(const std::string &path) {
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') return true;
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
}

// No "." or ".." component and no empty one: a path that says what it names.
bool IsPlainPath(const std::string &path) {
    if (!IsAbsolute(path) || path.back() == '\\') return false;
    size_t start = path[0] == '\\' ? 2 : 3;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return path.find('/') == std::string::npos;
}

RecordResult Fail(RecordResult result, uint32_t lineNumber, uint32_t *line) {
    if (line != nullptr) *line = lineNumber;
    return result;
}

// A key line's root and key: "HKLM <key>" or "HKCU <key>", the key not empty.
bool ReadRootedKey(const std::string &value, RecordKey *key) {
    if (value.compare(0, 5, "HKLM ") == 0)
        key->perUser = false;
    else if (value.compare(0, 5, "HKCU ") == 0)
        key->perUser = true;
    else
        return false;
    key->key = value.substr(5);
    return !key->key.empty();
}

bool ReadId(const std::string &value, InstallRecord *out) {
    if (!IsProductId(value)) return false;
    out->id = value;
    return true;
}

bool ReadScope(const std::string &value, InstallRecord *out) {
    if (value == kScopeMachine)
        out->perUser = false;
    else if (value == kScopeUser)
        out->perUser = true;
    else
        return false;
    return true;
}

// A drive's root ("C:\") may be the destination, though no other path.
bool ReadDestination(const std::string &value, InstallRecord *out) {
    if (!IsPlainPath(value) && !(value.size() == 3 && IsAbsolute(value))) return false;
    out->destination = value;
    return true;
}

bool ReadRegistryKey(const std::string &value, InstallRecord *out) {
    RecordKey key;
    if (!ReadRootedKey(value, &key)) return false;
    out->keys.push_back(key);
    return true;
}

bool ReadValueKey(const std::string &value, InstallRecord *out) {
    RecordKey key;
    if (!ReadRootedKey(value, &key)) return false;
    out->valueKeys.push_back(key);
    return true;
}

// "<root> <key>\t<name>": a key of the manifest's form, a tab, a name.
bool ReadValue(const std::string &value, InstallRecord *out) {
    RecordKey key;
    if (!ReadRootedKey(value, &key)) return false;
    const size_t separator = key.key.find(kRecordValueSeparator);
    if (separator == std::string::npos || separator + 1 == key.key.size()) return false;
    const std::string path = key.key.substr(0, separator);
    if (!IsRegistryKeyPath(path)) return false;
    out->values.push_back(RecordValue{key.perUser, path, key.key.substr(separator + 1)});
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "<root> <type> <hex> <key>\t<name>": the type and the bytes hold no space,
// so the key after them may.
bool ReadPriorValue(const std::string &value, InstallRecord *out) {
    RecordKey rooted;
    if (!ReadRootedKey(value, &rooted)) return false;
    const std::string &rest = rooted.key;
    const size_t typeEnd = rest.find(' ');
    const size_t dataEnd = typeEnd == std::string::npos ? typeEnd : rest.find(' ', typeEnd + 1);
    if (typeEnd == 0 || typeEnd > 10 || dataEnd == std::string::npos) return false;
    uint64_t type = 0;
    for (size_t i = 0; i < typeEnd; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return false;
        type = type * 10 + static_cast<uint64_t>(rest[i] - '0');
    }
    if (type > 0xFFFFFFFFu) return false;
    const std::string hex = rest.substr(typeEnd + 1, dataEnd - typeEnd - 1);
    std::string data;
    if (hex != "-") {
        if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > kPriorValueMax) return false;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
            if (high < 0 || low < 0) return false;
            data.push_back(static_cast<char>(high * 16 + low));
        }
    }
    InstallRecord scratch; // the key and name as a value line has them
    if (!ReadValue(std::string(rooted.perUser ? "HKCU " : "HKLM ") + rest.substr(dataEnd + 1), &scratch))
        return false;
    const RecordValue &named = scratch.values.back();
    out->priorValues.push_back(
        RecordPriorValue{named.perUser, named.key, named.name, static_cast<uint32_t>(type), data});
    return true;
}

bool ReadPathEntry(const std::string &value, InstallRecord *out) {
    RecordKey entry;
    if (!ReadRootedKey(value, &entry) || !IsPathEntry(entry.key)) return false;
    out->pathEntries.push_back(entry);
    return true;
}

bool ReadFolder(const std::string &value, InstallRecord *out) {
    if (!IsPlainPath(value)) return false;
    out->folders.push_back(value);
    return true;
}

bool ReadFile(const std::string &value, InstallRecord *out) {
    if (!IsPlainPath(value)) return false;
    out->files.push_back(value);
    return true;
}

bool ReadLink(const std::string &value, InstallRecord *out) {
    if (!IsPlainPath(value)) return false;
    out->shortcuts.push_back(value);
    return true;
}

// One key of the record: its rank and the reader of its value (the rest of
// the line, not empty), false when the value is not of its form.
struct RecordLineKey {
    const char *name;
    RecordRank rank;
    bool (*read)(const std::string &value, InstallRecord *out);
};

const RecordLineKey kRecordKeys[] = {
    {"id", kRankId, ReadId},
    {"scope", kRankScope, ReadScope},
    {"destination", kRankDestination, ReadDestination},
    {"registry", kRankRegistry, ReadRegistryKey},
    {"value-key", kRankValueKey, ReadValueKey},
    {"value", kRankValue, ReadValue},
    {"prior-value", kRankPriorValue, ReadPriorValue},
    {"path-entry", kRankPathEntry, ReadPathEntry},
    {"folder", kRankFolder, ReadFolder},
    {"file", kRankFile, ReadFile},
    {"link", kRankShortcut, ReadLink},
};

const RecordLineKey *FindKey(TextSpan name) {
    for (const RecordLineKey &key : kRecordKeys)
        if (SpanIs(name, key.name)) return &key;
    return nullptr;
}

} // namespace

bool SamePath(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool IsBelow(const std::string &path, const std::string &folder) {
    std::string prefix = folder;
    if (prefix.empty()) return false;
    if (prefix.back() != '\\') prefix += '\\';
    return path.size() > prefix.size() && SamePath(path.substr(0, prefix.size()), prefix);
}

RecordResult ParseInstallRecord(const char *data, size_t size, InstallRecord *out, uint32_t *line) {
    *out = InstallRecord();
    if (line != nullptr) *line = 0;
    if (data == nullptr || size == 0) return kRecordBadSignature;
    LineReader lines(data, size);
    if (lines.FirstNulLine() != 0) return kRecordBadCharacter; // the text as a whole: line 0
    const std::string signature = GANTRY_RECORD_MAGIC " " + std::to_string(kRecordVersion);
    RecordRank last = kRankNone;
    bool seen[kRankShortcut + 1] = {};
    TextSpan text;
    for (LineResult next; (next = lines.Next(&text)) != kLineEnd;) {
        const uint32_t lineNumber = lines.LineNumber();
        if (next == kLineStrayCr) return Fail(kRecordBadCharacter, lineNumber, line);
        if (lineNumber == 1) {
            if (text.length != signature.size() || memcmp(text.text, signature.data(), text.length) != 0)
                return Fail(kRecordBadSignature, lineNumber, line);
            continue;
        }
        if (text.length == 0) continue;
        bool hadSpace = false;
        const RecordLineKey *key = FindKey(TakeField(&text, &hadSpace));
        if (key == nullptr) continue;
        const RecordRank rank = key->rank;
        if (rank < last || (rank == last && rank <= kRankDestination))
            return Fail(kRecordBadOrder, lineNumber, line);
        for (RecordRank required : {kRankId, kRankScope, kRankDestination})
            if (required < rank && !seen[required]) return Fail(kRecordMissingKey, lineNumber, line);
        last = rank;
        seen[rank] = true;
        if (!hadSpace || text.length == 0) return Fail(kRecordBadField, lineNumber, line);
        if (!key->read(std::string(text.text, text.length), out))
            return Fail(kRecordBadField, lineNumber, line);
    }
    for (RecordRank required : {kRankId, kRankScope, kRankDestination})
        if (!seen[required]) return Fail(kRecordMissingKey, 0, line);
    return kRecordOk;
}

const char *RecordResultText(RecordResult result) {
    switch (result) {
    case kRecordOk: return "no fault";
    case kRecordBadSignature: return "the install record does not begin with its signature";
    case kRecordBadCharacter: return "the install record holds a NUL or a stray carriage return";
    case kRecordBadField: return "a line of the install record is malformed";
    case kRecordBadOrder: return "a line of the install record is out of order or repeated";
    case kRecordMissingKey: return "a required line of the install record is missing";
    case kRecordOutside: return "the install record names something outside the installation";
    }
    return "unknown fault";
}

std::string WriteInstallRecord(const InstallRecord &record) {
    std::string out = GANTRY_RECORD_MAGIC " " + std::to_string(kRecordVersion) + "\n";
    out += "id " + record.id + "\n";
    out += std::string("scope ") + (record.perUser ? "user" : "machine") + "\n";
    out += "destination " + record.destination + "\n";
    for (const RecordKey &key : record.keys)
        out += std::string("registry ") + (key.perUser ? "HKCU " : "HKLM ") + key.key + "\n";
    for (const RecordKey &key : record.valueKeys)
        out += std::string("value-key ") + (key.perUser ? "HKCU " : "HKLM ") + key.key + "\n";
    for (const RecordValue &value : record.values)
        out += std::string("value ") + (value.perUser ? "HKCU " : "HKLM ") + value.key +
               kRecordValueSeparator + value.name + "\n";
    static const char kHex[] = "0123456789abcdef";
    for (const RecordPriorValue &prior : record.priorValues) {
        std::string hex;
        for (unsigned char c : prior.data) {
            hex += kHex[c >> 4];
            hex += kHex[c & 15];
        }
        out += std::string("prior-value ") + (prior.perUser ? "HKCU " : "HKLM ") +
               std::to_string(prior.type) + " " + (hex.empty() ? "-" : hex) + " " + prior.key +
               kRecordValueSeparator + prior.name + "\n";
    }
    for (const RecordKey &entry : record.pathEntries)
        out += std::string("path-entry ") + (entry.perUser ? "HKCU " : "HKLM ") + entry.key + "\n";
    for (const std::string &folder : record.folders) out += "folder " + folder + "\n";
    for (const std::string &file : record.files) out += "file " + file + "\n";
    for (const std::string &shortcut : record.shortcuts) out += "link " + shortcut + "\n";
    return out;
}

std::string RegistrationKey(const std::string &id) { return std::string(kUninstallKeyBase) + "\\" + id; }

bool IsShortcutFolder(const std::string &folder, const std::vector<std::string> &shortcuts,
                      const std::vector<std::string> &shortcutFolders) {
    bool inShellFolder = false;
    for (const std::string &base : shortcutFolders)
        inShellFolder = inShellFolder || (!base.empty() && (SamePath(folder, base) || IsBelow(folder, base)));
    if (!inShellFolder) return false;
    for (const std::string &shortcut : shortcuts)
        if (IsBelow(shortcut, folder)) return true;
    return false;
}

RecordResult CheckRecordScope(const InstallRecord &record, const std::string &ownFolder,
                              const std::vector<ManifestRegistryValue> &values,
                              const std::vector<std::string> &shortcutFolders) {
    const std::string &destination = record.destination;
    if (!SamePath(destination, ownFolder)) return kRecordOutside;
    const std::string uninstaller = destination + "\\" + kUninstallerName;
    const std::string recordFile = destination + "\\" + kRecordName;
    for (const std::string &file : record.files) {
        if (!IsBelow(file, destination) || SamePath(file, uninstaller) || SamePath(file, recordFile))
            return kRecordOutside;
    }
    for (const std::string &folder : record.folders) {
        // A parent of the destination: created to reach it. A drive's root
        // ("C:") or a share's never qualifies: IsPlainPath refused them.
        bool parent = IsBelow(destination, folder);
        if (!SamePath(folder, destination) && !IsBelow(folder, destination) && !parent &&
            !IsShortcutFolder(folder, record.shortcuts, shortcutFolders))
            return kRecordOutside;
    }
    for (const std::string &shortcut : record.shortcuts) {
        const std::string extension = kShortcutExtension;
        bool below = false;
        for (const std::string &base : shortcutFolders)
            below = below || (!base.empty() && IsBelow(shortcut, base));
        if (!below || shortcut.size() < extension.size() ||
            !SamePath(shortcut.substr(shortcut.size() - extension.size()), extension))
            return kRecordOutside;
    }
    for (const RecordKey &key : record.keys) {
        if (key.perUser != record.perUser || !SamePath(key.key, RegistrationKey(record.id)))
            return kRecordOutside;
    }
    for (const RecordKey &key : record.valueKeys) {
        bool named = false;
        for (const ManifestRegistryValue &value : values)
            named = named || SamePath(value.key, key.key) || IsBelow(value.key, key.key);
        if (key.perUser != record.perUser || !named) return kRecordOutside;
    }
    const std::string registration = RegistrationKey(record.id);
    for (const RecordValue &value : record.values) {
        if (value.perUser != record.perUser || SamePath(value.key, registration) ||
            IsBelow(value.key, registration))
            return kRecordOutside;
    }
    for (const RecordPriorValue &prior : record.priorValues) {
        bool written = false;
        for (const RecordValue &value : record.values)
            written = written || (value.perUser == prior.perUser && SamePath(value.key, prior.key) &&
                                  SamePath(value.name, prior.name));
        if (!written) return kRecordOutside;
    }
    for (const RecordKey &entry : record.pathEntries)
        if (entry.perUser != record.perUser) return kRecordOutside;
    return kRecordOk;
}
