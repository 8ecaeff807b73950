// product.cpp: the manifest's product block, read and written: the scope,
// the id, version and publisher of a registered install, and its PATH
// entries (format in manifest.h). Its keys stand outside the sequence: each at most once, in
// any order, anywhere after the first line; the writer puts them after the
// folders.
#include <string.h>

#include <string>

#include "format/manifest/blocks.h"

namespace {

// A product text: 1..bound bytes of UTF-8.
ManifestResult ReadProductText(KeyLine line, uint32_t bound, std::string *out) {
    if (!line.hadSpace || line.value.length == 0) return kManifestBadField;
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    if (line.value.length > bound) return kManifestTooLong;
    *out = SpanText(line.value);
    return kManifestOk;
}

ManifestResult ReadScope(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace || line.value.length == 0) return kManifestBadField;
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    if (SpanIs(line.value, kScopeMachine))
        read->out->perUser = false;
    else if (SpanIs(line.value, kScopeUser))
        read->out->perUser = true;
    else
        return kManifestBadField;
    return kManifestOk;
}

ManifestResult ReadId(KeyLine line, ManifestRead *read) {
    std::string id;
    const ManifestResult result = ReadProductText(line, kProductIdMax, &id);
    if (result != kManifestOk) return result;
    if (!IsProductId(id)) return kManifestBadField;
    read->out->id = id;
    return kManifestOk;
}

ManifestResult ReadVersion(KeyLine line, ManifestRead *read) {
    return ReadProductText(line, kProductVersionMax, &read->out->version);
}

ManifestResult ReadPublisher(KeyLine line, ManifestRead *read) {
    return ReadProductText(line, kProductPublisherMax, &read->out->publisher);
}

ManifestResult ReadPathEntry(KeyLine line, ManifestRead *read) {
    std::string entry;
    const ManifestResult result = ReadProductText(line, kPathEntryMax, &entry);
    if (result != kManifestOk) return result;
    if (!IsPathEntry(entry)) return kManifestBadField;
    read->out->pathEntries.push_back(entry);
    return kManifestOk;
}

ManifestResult ReadAllowDowngrade(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace || !SpanIs(line.value, "1")) return kManifestBadField;
    read->out->allowDowngrade = true;
    return kManifestOk;
}

ManifestResult ReadMinWindows(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace || !ParseWindowsVersion(SpanText(line.value), &read->out->minWindows))
        return kManifestBadField;
    return kManifestOk;
}

ManifestResult ReadRunAfterFolder(KeyLine line, ManifestRead *read) {
    return ReadProductText(line, kWindowsPathMax, &read->out->runAfterFolder);
}

// {name, reader, rank, flags, group, stage}
const ManifestKey kProductKeys[] = {
    {"scope", ReadScope, kRankNone, kKeyOnce, kGroupNone, 0},
    {"id", ReadId, kRankNone, kKeyOnce, kGroupNone, 0},
    {"version", ReadVersion, kRankNone, kKeyOnce, kGroupNone, 0},
    {"publisher", ReadPublisher, kRankNone, kKeyOnce, kGroupNone, 0},
    {kPathEntryKey, ReadPathEntry, kRankNone, kKeyAny, kGroupNone, 0},
    {kAllowDowngradeKey, ReadAllowDowngrade, kRankNone, kKeyOnce, kGroupNone, 0},
    {kMinWindowsKey, ReadMinWindows, kRankNone, kKeyOnce, kGroupNone, 0},
    {"run-after-folder", ReadRunAfterFolder, kRankNone, kKeyOnce, kGroupNone, 0},
};

// A version or publisher describes a registration, which needs the id.
ManifestResult FinishProduct(const Manifest &manifest) {
    if (manifest.id.empty() &&
        (!manifest.version.empty() || !manifest.publisher.empty() || !manifest.pathEntries.empty()))
        return kManifestMissingKey;
    if (!manifest.runAfterFolder.empty() && !manifest.hasRunAfter) return kManifestMissingKey;
    return kManifestOk;
}

void WriteProduct(const Manifest &manifest, std::string *out) {
    if (manifest.perUser) WriteLine("scope", kScopeUser, out);
    if (!manifest.id.empty()) WriteLine("id", manifest.id, out);
    if (!manifest.version.empty()) WriteLine("version", manifest.version, out);
    if (!manifest.publisher.empty()) WriteLine("publisher", manifest.publisher, out);
    for (const std::string &entry : manifest.pathEntries) WriteLine(kPathEntryKey, entry, out);
    if (manifest.allowDowngrade) WriteLine(kAllowDowngradeKey, "1", out);
    if (manifest.minWindows != 0) WriteLine(kMinWindowsKey, WindowsVersionText(manifest.minWindows), out);
    if (!manifest.runAfterFolder.empty()) WriteLine("run-after-folder", manifest.runAfterFolder, out);
}

} // namespace

const ManifestBlock kProductBlock = MakeBlock(kProductKeys, FinishProduct, WriteProduct);

bool IsProductId(const std::string &id) {
    if (id.empty() || id.size() > kProductIdMax) return false;
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  strchr("._-{}", c) != nullptr;
        if (!ok || c == '\0') return false;
    }
    return true;
}

bool IsPathEntry(const std::string &entry) {
    if (entry.empty() || entry.size() > kPathEntryMax || !IsUtf8(entry)) return false;
    for (char c : entry)
        if (c == ';' || c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

namespace {

// The next part of a version from *pos: a run of digits (*number set) or a
// run of other characters but the separators ". - _ +" and space, which it
// skips.
bool NextPart(const std::string &v, size_t *pos, bool *isNumber, uint64_t *number, std::string *text) {
    while (*pos < v.size() && strchr(". -_+", v[*pos]) != nullptr) ++*pos;
    if (*pos >= v.size()) return false;
    const size_t start = *pos;
    *isNumber = v[start] >= '0' && v[start] <= '9';
    *number = 0;
    text->clear();
    while (*pos < v.size() && strchr(". -_+", v[*pos]) == nullptr &&
           (v[*pos] >= '0' && v[*pos] <= '9') == *isNumber) {
        const char c = v[*pos];
        if (*isNumber) {
            if (*number < (UINT64_MAX - 9) / 10) *number = *number * 10 + static_cast<uint64_t>(c - '0');
        } else {
            text->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        ++*pos;
    }
    return true;
}

} // namespace

int CompareVersions(const std::string &a, const std::string &b) {
    size_t i = 0, j = 0;
    for (;;) {
        bool aNumber = true, bNumber = true;
        uint64_t aValue = 0, bValue = 0;
        std::string aText, bText;
        const bool aMore = NextPart(a, &i, &aNumber, &aValue, &aText);
        const bool bMore = NextPart(b, &j, &bNumber, &bValue, &bText);
        if (!aMore && !bMore) return 0;
        // A missing part is the number 0: "2.0" == "2", "1.0" > "1.0-beta".
        if (!aMore) aNumber = true;
        if (!bMore) bNumber = true;
        if (aNumber && bNumber) {
            if (aValue != bValue) return aValue < bValue ? -1 : 1;
        } else if (aNumber != bNumber) {
            return aNumber ? 1 : -1; // a number above text: "2.0" > "2.beta"
        } else if (aText != bText) {
            return aText < bText ? -1 : 1;
        }
    }
}

bool ParseWindowsVersion(const std::string &text, uint32_t *version) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 2 || text.size() - dot - 1 == 0 ||
        text.size() - dot - 1 > 2)
        return false;
    uint32_t major = 0, minor = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == dot) continue;
        if (text[i] < '0' || text[i] > '9') return false;
        uint32_t &part = i < dot ? major : minor;
        part = part * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (major == 0 && minor == 0) return false;
    *version = major * 100 + minor;
    return true;
}

std::string WindowsVersionText(uint32_t version) {
    return std::to_string(version / 100) + "." + std::to_string(version % 100);
}
