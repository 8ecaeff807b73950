// shortcut_option.cpp: the --shortcut option of `gantry-pack build`, a
// shortcut the setup creates in the Start menu or on the desktop, and the
// checks of a setup's shortcuts together. The installer library reads them
// from the manifest (format/manifest.h) with the same rules, so that what
// is accepted here installs.
//
// The option's value is fields separated by "|", the last ones optional:
//
//     LINK|TARGET[|ARGUMENTS[|WORKING-FOLDER[|ICON[,INDEX][|DESCRIPTION]]]]
//
// LINK is $STARTMENU\... or $DESKTOP\...; ".lnk" is added when the name does
// not end in it. An empty field is left out; the description takes the
// rest of the value, "|" and all. A trailing ",N" of ICON is the icon's
// index (default 0).

#include "format/folder_variables.h"
#include "pack/cli/build_options.h"
#include "pack/common/arg_reader.h"

namespace pack {

namespace {

// Splits `text` at its first `count` - 1 "|": the last field keeps the rest.
std::vector<std::string> Fields(const std::string &text, size_t count) {
    std::vector<std::string> fields;
    size_t begin = 0;
    while (fields.size() + 1 < count) {
        const size_t bar = text.find('|', begin);
        if (bar == std::string::npos) break;
        fields.push_back(text.substr(begin, bar - begin));
        begin = bar + 1;
    }
    fields.push_back(text.substr(begin));
    return fields;
}

// A target, working folder or icon path: at most kShortcutPathMax bytes,
// with no misspelt folder variable.
Status CheckPathField(const std::string &why, const char *what, const std::string &value) {
    if (value.size() > kShortcutPathMax)
        return Usage(why + "the " + what + " is longer than " + std::to_string(kShortcutPathMax) + " bytes");
    std::string unknown;
    if (FindUnknownVariable(value, &unknown))
        return Usage(why + "the " + what + "'s " + unknown + " is not a folder variable");
    return Ok();
}

} // namespace

Status ParseShortcut(const std::string &text, ManifestShortcut *out) {
    const std::string why = "--shortcut: \"" + text + "\": ";
    constexpr size_t kFields = 6; // link, target, arguments, working folder, icon, description
    std::vector<std::string> fields = Fields(text, kFields);
    if (fields.size() < 2 || fields[1].empty())
        return Usage(why + "give LINK|TARGET[|ARGUMENTS[|WORKING-FOLDER[|ICON[,INDEX][|DESCRIPTION]]]]");
    fields.resize(kFields);
    if (!IsSingleLine(text) || !IsUtf8(text)) return Usage(why + "not one line of UTF-8");
    *out = ManifestShortcut();
    out->link = fields[0];
    if (!HasShortcutExtension(out->link)) out->link += kShortcutExtension;
    PathFault pathFault = kPathOk;
    FolderVariable base = kFolderStartMenu;
    std::string below;
    const LinkFault fault = CheckShortcutLink(out->link, &pathFault, &base, &below);
    if (fault != kLinkOk)
        return Usage(why + "the link \"" + out->link + "\": " + LinkFaultText(fault) +
                     (pathFault != kPathOk ? std::string(": ") + PathFaultText(pathFault) : std::string()));
    // Checked again under the folder the installing machine has.
    if (!FitsUnderDestination(TypicalFolderValue(base), below))
        return Usage(why + "the link \"" + out->link + "\" is too long under a typical " +
                     FolderVariableName(base) + " (" + TypicalFolderValue(base) + ")");
    out->target = fields[1];
    out->arguments = fields[2];
    out->workingFolder = fields[3];
    out->iconPath = fields[4];
    out->description = fields[5];
    const size_t comma = out->iconPath.rfind(',');
    if (comma != std::string::npos && comma + 1 < out->iconPath.size() &&
        out->iconPath.find_first_not_of("0123456789", comma + 1) == std::string::npos) {
        const std::string index = out->iconPath.substr(comma + 1);
        if (index.size() > 10 || std::stoull(index) > kShortcutIconIndexMax)
            return Usage(why + "the icon index " + index + " is above " +
                         std::to_string(kShortcutIconIndexMax));
        out->iconIndex = static_cast<uint32_t>(std::stoull(index));
        out->iconPath.erase(comma);
        if (out->iconPath.empty()) return Usage(why + "an icon index needs the icon's file before it");
    }
    Status status = CheckPathField(why, "target", out->target);
    if (status.ok()) status = CheckPathField(why, "working folder", out->workingFolder);
    if (status.ok()) status = CheckPathField(why, "icon", out->iconPath);
    if (!status.ok()) return status;
    if (out->arguments.size() > kShortcutArgumentsMax)
        return Usage(why + "the arguments are longer than " + std::to_string(kShortcutArgumentsMax) +
                     " bytes");
    if (out->description.size() > kShortcutDescriptionMax)
        return Usage(why + "the description is longer than " + std::to_string(kShortcutDescriptionMax) +
                     " bytes");
    return Ok();
}

Status CheckShortcuts(const std::vector<ManifestShortcut> &shortcuts) {
    InstallPathSet links;
    for (const ManifestShortcut &shortcut : shortcuts) {
        std::string other;
        if (links.Add(shortcut.link, &other) != kPathOk)
            return Usage("--shortcut: \"" + shortcut.link + "\" and \"" + other + "\" name the same link");
    }
    return Ok();
}

} // namespace pack
