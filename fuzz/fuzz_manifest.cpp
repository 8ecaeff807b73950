// fuzz_manifest.cpp: every input is an install manifest's text for
// ParseManifest, and its bytes are also one path for CheckInstallPath.
//
// Whatever the input, the reader stays inside the bytes it is given (the
// input is copied to a buffer of exactly its size, so the address sanitizer
// sees a read past it) and stops. A manifest it accepts must
// - hold only values inside the format's bounds (manifest.h),
// - list only paths that the path rule accepts alone and together, and that
//   the independent reading of the rule below accepts too;
// - hold shortcuts whose links lie below $STARTMENU or $DESKTOP and end in
//   .lnk, their paths accepted by the independent reading too;
// - read back equal through WriteManifest, and write the same text again.
// A path that CheckInstallPath accepts must pass the same independent
// reading: the rule's words in install_path.h, checked component by
// component without the rule's own code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/install_path.h"
#include "format/manifest.h"

namespace {

bool SameManifest(const Manifest &a, const Manifest &b) {
    if (a.title != b.title || a.destination != b.destination || a.hasRunAfter != b.hasRunAfter ||
        a.runAfter != b.runAfter || a.runAfterSilent != b.runAfterSilent ||
        a.headerLength != b.headerLength || a.zipLayout != b.zipLayout ||
        a.volumes.size() != b.volumes.size() || a.files.size() != b.files.size() || a.license != b.license ||
        a.runLabel != b.runLabel)
        return false;
    for (size_t k = 0; k < a.volumes.size(); ++k)
        if (a.volumes[k].number != b.volumes[k].number || a.volumes[k].start != b.volumes[k].start)
            return false;
    if (a.shortcuts.size() != b.shortcuts.size()) return false;
    for (size_t k = 0; k < a.shortcuts.size(); ++k) {
        const ManifestShortcut &x = a.shortcuts[k];
        const ManifestShortcut &y = b.shortcuts[k];
        if (x.link != y.link || x.target != y.target || x.arguments != y.arguments ||
            x.workingFolder != y.workingFolder || x.iconPath != y.iconPath || x.iconIndex != y.iconIndex ||
            x.description != y.description)
            return false;
    }
    for (size_t k = 0; k < a.files.size(); ++k) {
        const ManifestFile &x = a.files[k];
        const ManifestFile &y = b.files[k];
        if (x.offset != y.offset || x.stored != y.stored || x.size != y.size || x.crc != y.crc ||
            x.path != y.path)
            return false;
    }
    return true;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A component's name before any extension, spaces before the dot dropped,
// is one of the device names, in any case.
bool NamesDevice(const std::string &component) {
    std::string stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char &c : stem) c = Upper(c);
    static const char *const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *name : kPlain)
        if (stem == name) return true;
    for (const char *port : {"COM", "LPT"}) {
        if (stem.compare(0, 3, port) != 0) continue;
        const std::string digit = stem.substr(3);
        if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
        // Superscript one, two and three, in UTF-8 and as the ANSI byte.
        for (const char *superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3", "\xB9", "\xB2", "\xB3"})
            if (digit == superscript) return true;
    }
    return false;
}

// The rule as install_path.h words it, for one path.
bool RuleAccepts(const std::string &path) {
    if (path.empty() || path.size() > kInstallPathMax) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    std::vector<std::string> components(1);
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::strchr(":<>\"|?*", c) != nullptr) return false;
        if (c == '\\' || c == '/')
            components.emplace_back();
        else
            components.back() += c;
    }
    for (const std::string &component : components) {
        if (component.empty() || component == "." || component == "..") return false;
        if (component.back() == '.' || component.back() == ' ') return false;
        if (NamesDevice(component)) return false;
    }
    return true;
}

void CheckAccepted(const Manifest &manifest) {
    if (manifest.title.empty() || manifest.title.size() > kManifestTitleMax) __builtin_trap();
    if (manifest.destination.empty() || manifest.destination.size() > kManifestDestinationMax)
        __builtin_trap();
    if (!IsSingleLine(manifest.title) || !IsSingleLine(manifest.destination) ||
        !IsSingleLine(manifest.runAfter))
        __builtin_trap();
    if (manifest.headerLength < kHeaderLengthMin || manifest.headerLength > kHeaderLengthMax)
        __builtin_trap();
    // The pages block: within its bounds, no CR in the licence, a label only with run-after.
    if (LicenseShownSize(manifest.license) > kLicenseMax || manifest.license.find('\r') != std::string::npos)
        __builtin_trap();
    if (manifest.runLabel.size() > kRunLabelMax || !IsSingleLine(manifest.runLabel)) __builtin_trap();
    if (!manifest.runLabel.empty() && !manifest.hasRunAfter) __builtin_trap();
    uint32_t previousNumber = 0;
    uint32_t previousStart = 0;
    bool first = true;
    for (const ManifestVolume &volume : manifest.volumes) {
        if (volume.number < kVolumeNumberMin || volume.number > kVolumeNumberMax) __builtin_trap();
        if (volume.number <= previousNumber) __builtin_trap();
        // The first may begin at the files base itself (volume 1 then holds
        // no installed file); each later one strictly after the one before.
        if (!first && volume.start <= previousStart) __builtin_trap();
        first = false;
        previousNumber = volume.number;
        previousStart = volume.start;
    }
    InstallPathSet paths;
    for (const ManifestFile &file : manifest.files) {
        if (CheckInstallPath(file.path) != kPathOk || !RuleAccepts(file.path)) __builtin_trap();
        if (paths.Add(file.path, nullptr) != kPathOk) __builtin_trap();
    }
    // A shortcut's link: $STARTMENU or $DESKTOP, a separator, then a path
    // the rule accepts that ends in .lnk; its texts within their bounds.
    for (const ManifestShortcut &shortcut : manifest.shortcuts) {
        const std::string &link = shortcut.link;
        size_t base = 0;
        for (const char *name : {"$STARTMENU", "$DESKTOP"})
            if (link.compare(0, std::strlen(name), name) == 0) base = std::strlen(name);
        if (base == 0 || link.size() <= base + 1 || (link[base] != '\\' && link[base] != '/'))
            __builtin_trap();
        const std::string below = link.substr(base + 1);
        if (!RuleAccepts(below) || link.size() > kShortcutPathMax || below.size() < 4) __builtin_trap();
        std::string extension = below.substr(below.size() - 4);
        for (char &c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (extension != ".lnk") __builtin_trap();
        if (shortcut.target.empty() || shortcut.target.size() > kShortcutPathMax ||
            shortcut.workingFolder.size() > kShortcutPathMax || shortcut.iconPath.size() > kShortcutPathMax ||
            shortcut.arguments.size() > kShortcutArgumentsMax ||
            shortcut.description.size() > kShortcutDescriptionMax ||
            shortcut.iconIndex > kShortcutIconIndexMax)
            __builtin_trap();
        for (const std::string *text : {&shortcut.target, &shortcut.arguments, &shortcut.workingFolder,
                                        &shortcut.iconPath, &shortcut.description})
            if (!IsSingleLine(*text) || !IsUtf8(*text)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    const std::vector<uint8_t> bytes(data, data + size); // exactly `size` bytes for the sanitizer

    if (CheckInstallPath(reinterpret_cast<const char *>(bytes.data()), bytes.size()) == kPathOk &&
        !RuleAccepts(std::string(bytes.begin(), bytes.end())))
        __builtin_trap(); // the rule let through a path its own words refuse

    Manifest manifest;
    uint32_t line = 0;
    PathFault fault = kPathOk;
    if (ParseManifest(bytes.data(), static_cast<uint32_t>(bytes.size()), &manifest, &line, &fault) !=
        kManifestOk)
        return 0;
    CheckAccepted(manifest);

    const std::string text = WriteManifest(manifest);
    Manifest again;
    if (ParseManifest(reinterpret_cast<const uint8_t *>(text.data()), static_cast<uint32_t>(text.size()),
                      &again, &line, &fault) != kManifestOk)
        __builtin_trap(); // what the writer wrote does not read
    if (!SameManifest(manifest, again)) __builtin_trap();
    if (WriteManifest(again) != text) __builtin_trap();
    return 0;
}
