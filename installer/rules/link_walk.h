// link_walk.h: the rule that keeps the installer, an upgrade and the
// uninstaller out of links. A symbolic link, junction or mount point (a
// reparse point) inside the destination, or inside the Start menu's or the
// desktop's folder of a shortcut, may lead anywhere: into another folder, or
// into C:\Windows. Followed, it would make an uninstall or an upgrade delete
// what lies behind it and an install write there. So a path is acted on only
// when no folder between the top it lies below and its last name is a link;
// a link that is itself a name the product owns is removed as the link it
// is (the seam's calls never follow a link in the last name of a path).
//
// Asked of the seam (installer/system/system.h) one folder at a time,
// through GetFileAttributes, which answers for a link itself.
#ifndef GANTRY_INSTALLER_RULES_LINK_WALK_H
#define GANTRY_INSTALLER_RULES_LINK_WALK_H

#include <string>

// True when `path` lies below `top` and a folder strictly between them (top
// itself and path's last name excluded) is a link; *link (when not null)
// names the first such folder. A path not below `top` is reached through
// no folder of it: false.
bool PassesThroughLink(const std::string &top, const std::string &path, std::string *link = nullptr);

// True when `path` names a file, or a link to a file (which a delete
// removes as the link), and not a folder or a link to one. What an
// uninstall or an upgrade removes as a file must be one: a folder named as
// a file (a link line naming a folder) is left alone, its contents with it.
bool NamesFile(const std::string &path);

#endif // GANTRY_INSTALLER_RULES_LINK_WALK_H
