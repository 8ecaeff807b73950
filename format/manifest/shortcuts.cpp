// shortcuts.cpp: the manifest's shortcuts, read and written, and the rule
// for a shortcut's link (format in manifest.h). Each shortcut is a group
// (blocks.h): its link and target stand together, the optional lines
// follow in their order; anywhere after the first line, the writer puts
// them after the registry values.
#include <string>

#include "format/folder_variables.h"
#include "format/manifest/blocks.h"

namespace {

// A shortcut's text: the rest of the line, UTF-8, 1..bound bytes.
ManifestResult ReadShortcutText(TextSpan value, uint32_t bound, std::string *out) {
    if (value.length > bound) return kManifestTooLong;
    *out = SpanText(value);
    return kManifestOk;
}

// Every line of the group has a value of UTF-8, checked before its own form.
ManifestResult CheckValue(KeyLine line) {
    if (!line.hadSpace || line.value.length == 0) return kManifestBadField;
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    return kManifestOk;
}

// The link: the rule of CheckShortcutLink, and no two links naming one file.
ManifestResult ReadLink(KeyLine line, ManifestRead *read) {
    const ManifestResult checked = CheckValue(line);
    if (checked != kManifestOk) return checked;
    ManifestShortcut shortcut;
    shortcut.link = SpanText(line.value);
    PathFault fault = kPathOk;
    const LinkFault linkFault = CheckShortcutLink(shortcut.link, &fault);
    if (linkFault == kLinkOk) fault = read->links.Add(shortcut.link, nullptr);
    if (linkFault == kLinkTooLong || fault == kPathTooLong) return kManifestTooLong;
    if (fault != kPathOk) {
        if (read->pathFault != nullptr) *read->pathFault = fault;
        return kManifestBadPath;
    }
    if (linkFault != kLinkOk) return kManifestBadField;
    read->out->shortcuts.push_back(shortcut);
    return kManifestOk;
}

ManifestResult ReadTarget(KeyLine line, ManifestRead *read) {
    const ManifestResult checked = CheckValue(line);
    if (checked != kManifestOk) return checked;
    return ReadShortcutText(line.value, kShortcutPathMax, &read->out->shortcuts.back().target);
}

ManifestResult ReadArguments(KeyLine line, ManifestRead *read) {
    const ManifestResult checked = CheckValue(line);
    if (checked != kManifestOk) return checked;
    return ReadShortcutText(line.value, kShortcutArgumentsMax, &read->out->shortcuts.back().arguments);
}

ManifestResult ReadWorkingFolder(KeyLine line, ManifestRead *read) {
    const ManifestResult checked = CheckValue(line);
    if (checked != kManifestOk) return checked;
    return ReadShortcutText(line.value, kShortcutPathMax, &read->out->shortcuts.back().workingFolder);
}

// "<index> <path>": the index first, the path the rest of the line.
ManifestResult ReadIcon(KeyLine line, ManifestRead *read) {
    const ManifestResult checked = CheckValue(line);
    if (checked != kManifestOk) return checked;
    ManifestShortcut &shortcut = read->out->shortcuts.back();
    bool more = false;
    const TextSpan index = TakeField(&line.value, &more);
    if (!more || line.value.length == 0) return kManifestBadField;
    if (!ParseNumber(index, &shortcut.iconIndex) || shortcut.iconIndex > kShortcutIconIndexMax)
        return kManifestBadNumber;
    return ReadShortcutText(line.value, kShortcutPathMax, &shortcut.iconPath);
}

ManifestResult ReadDescription(KeyLine line, ManifestRead *read) {
    const ManifestResult checked = CheckValue(line);
    if (checked != kManifestOk) return checked;
    return ReadShortcutText(line.value, kShortcutDescriptionMax, &read->out->shortcuts.back().description);
}

// {name, reader, rank, flags, group, stage}
const ManifestKey kShortcutKeys[] = {
    {kShortcutKey, ReadLink, kRankNone, kKeyAny, kGroupShortcut, 1},
    {kShortcutTargetKey, ReadTarget, kRankNone, kKeyAny, kGroupShortcut, 2},
    {kShortcutArgumentsKey, ReadArguments, kRankNone, kKeyAny, kGroupShortcut, 3},
    {kShortcutWorkingFolderKey, ReadWorkingFolder, kRankNone, kKeyAny, kGroupShortcut, 4},
    {kShortcutIconKey, ReadIcon, kRankNone, kKeyAny, kGroupShortcut, 5},
    {kShortcutDescriptionKey, ReadDescription, kRankNone, kKeyAny, kGroupShortcut, 6},
};

void WriteShortcuts(const Manifest &manifest, std::string *out) {
    for (const ManifestShortcut &shortcut : manifest.shortcuts) {
        WriteLine(kShortcutKey, shortcut.link, out);
        WriteLine(kShortcutTargetKey, shortcut.target, out);
        if (!shortcut.arguments.empty()) WriteLine(kShortcutArgumentsKey, shortcut.arguments, out);
        if (!shortcut.workingFolder.empty())
            WriteLine(kShortcutWorkingFolderKey, shortcut.workingFolder, out);
        if (!shortcut.iconPath.empty())
            WriteLine(kShortcutIconKey, std::to_string(shortcut.iconIndex) + " " + shortcut.iconPath, out);
        if (!shortcut.description.empty()) WriteLine(kShortcutDescriptionKey, shortcut.description, out);
    }
}

} // namespace

const ManifestBlock kShortcutBlock = MakeBlock(kShortcutKeys, nullptr, WriteShortcuts);

bool HasShortcutExtension(const std::string &path) { return EndsWithFolded(path, kShortcutExtension); }

LinkFault CheckShortcutLink(const std::string &link, PathFault *pathFault, FolderVariable *base,
                            std::string *below) {
    if (pathFault != nullptr) *pathFault = kPathOk;
    if (link.size() > kShortcutPathMax) return kLinkTooLong;
    for (FolderVariable variable : {kFolderStartMenu, kFolderDesktop}) {
        const std::string name = FolderVariableName(variable);
        if (link.size() <= name.size() + 1 || link.compare(0, name.size(), name) != 0 ||
            (link[name.size()] != '\\' && link[name.size()] != '/'))
            continue;
        const std::string rest = link.substr(name.size() + 1);
        const PathFault fault = CheckInstallPath(rest);
        if (fault != kPathOk) {
            if (pathFault != nullptr) *pathFault = fault;
            return fault == kPathTooLong ? kLinkTooLong : kLinkPath;
        }
        if (HasFolderVariable(rest)) return kLinkVariable;
        if (!HasShortcutExtension(rest)) return kLinkNotLnk;
        if (base != nullptr) *base = variable;
        if (below != nullptr) *below = rest;
        return kLinkOk;
    }
    return kLinkNoBase;
}

const char *LinkFaultText(LinkFault fault) {
    switch (fault) {
    case kLinkOk: return "no fault";
    case kLinkNoBase:
        return "a shortcut lies in $STARTMENU or $DESKTOP: begin it with $STARTMENU\\ or $DESKTOP\\";
    case kLinkVariable: return "a shortcut's path below $STARTMENU or $DESKTOP holds a folder variable";
    case kLinkNotLnk: return "a shortcut's name ends in .lnk";
    case kLinkPath: return "a shortcut's path is not one Windows can create";
    case kLinkTooLong: return "a shortcut's path is too long";
    }
    return "unknown fault";
}
