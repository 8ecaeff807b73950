// folder_browser.h: the destination page's Browse button, the shell's folder
// browser (folder_browser.cpp), in the Windows layer with every other call
// that makes its own wide or ANSI choice. Windows only, for the pages.
#ifndef GANTRY_INSTALLER_SYSTEM_FOLDER_BROWSER_H
#define GANTRY_INSTALLER_SYSTEM_FOLDER_BROWSER_H

#include <string>

// The shell's folder browser owned by `owner` (a window handle), with
// `prompt` above its tree, opened on the deepest existing folder of `typed`.
// True with *chosen the folder picked; false on Cancel or when the shell
// has no browser.
bool BrowseForFolder(void *owner, const std::string &prompt, const std::string &typed, std::string *chosen);

#endif // GANTRY_INSTALLER_SYSTEM_FOLDER_BROWSER_H
