// own_files.h: the files a run of the setup (or of its uninstaller) reads
// and must never write: the program itself, the archive's volumes beside it
// and an uninstaller's install record. A /LOG= path naming one of them
// would empty it before it is read (a volume the install then cannot read,
// a record the uninstall then cannot trust), so the log is refused there.
#ifndef GANTRY_INSTALLER_FILES_OWN_FILES_H
#define GANTRY_INSTALLER_FILES_OWN_FILES_H

#include <string>

// True when `path` (as the command line gives it, relative to the current
// folder or absolute) names the running program, any volume file beside it
// (".w02" to ".w99", whether the setup has that many or not) or the install
// record beside it: by its full path, ASCII letters folded, or, for an
// existing file reached another way (a short name, another drive letter or
// a share), by the same volume and file index. *which names the file.
bool IsOwnFile(const std::string &path, std::string *which);

#endif // GANTRY_INSTALLER_FILES_OWN_FILES_H
