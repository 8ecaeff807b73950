// product.h: what makes the installed files a product: the folder
// variables' values, the shortcuts, the manifest's registry values, the
// uninstaller and its record, the registration (the Add/Remove Programs
// entry), an upgrade of an earlier install, and a run as the uninstaller.
//
// Each step makes its changes through the run's journal and leaves the
// undo or the keep to the run (run/install_sequence.cpp), which calls them
// in this order after the files: CreateShortcuts, WriteRegistryValues,
// RemoveOldRegistryValues (an upgrade), FinishProduct; then, once the
// journal is kept, AfterCommit.
#ifndef GANTRY_INSTALLER_PRODUCT_PRODUCT_H
#define GANTRY_INSTALLER_PRODUCT_PRODUCT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "format/folder_variables.h"
#include "format/install_record.h"
#include "installer/install_status.h"

struct InstallRun;

// ---- folders.cpp ----
// The values of the folder variables on this machine that `needed` asks for
// (bit 1 << FolderVariable); the others, and $DEST, are left empty. The
// shell is asked only for a folder that only it knows. The desktop and Start
// menu are the common ones for a per-machine install (the user's where
// there are none) and the user's for a per-user one.
void ResolveFolders(bool perUser, uint32_t needed, FolderValues *values);

// ---- shortcuts.cpp ----
// Creates the manifest's shortcuts (folder variables expanded, $DEST the
// destination): the folders made for them, each link, and a link that was
// at its path before, set aside. Anything but kExitInstalled leaves the
// journal to be undone, *failedPath naming the link at fault. The links
// made are listed in run.product.createdLinks.
ExitStatus CreateShortcuts(InstallRun &run, std::string *failedPath);
// The manifest's links as this machine places them (the link's path alone,
// its folder variable replaced), for the uninstaller's check that a record
// names only its own links. A link whose folder is unknown is left out.
void ShortcutLinkPaths(const InstallRun &run, std::vector<std::string> *links);
// The Start menu and desktop folders of the run's scope, where its
// shortcuts lie (for the record's scope rule).
void ShortcutFolders(const InstallRun &run, std::vector<std::string> *folders);

// ---- registry_values.cpp ----
// Writes the manifest's registry values (folder variables, $DEST among
// them, expanded in string data), each key opened level by level from the
// root so that every key made is known (run.product.createdValueKeys,
// parents first). kExitRegistration, *failedPath naming the value at
// fault, when one cannot be written.
ExitStatus WriteRegistryValues(InstallRun &run, std::string *failedPath);
// At an upgrade: deletes the values `previous` lists that the manifest does
// not write. kExitRegistration, *failedPath naming it, when one cannot be.
ExitStatus RemoveOldRegistryValues(InstallRun &run, const InstallRecord &previous, std::string *failedPath);
// True when a value of the manifest lies below Software\Classes (a file
// type), after whose change the shell is told (SystemNotifyAssociations).
constexpr const char *kClassesKey = "Software\\Classes";
bool WritesFileTypes(const Manifest &manifest);
// The uninstaller's part: deletes every manifest value, then each of the
// record's value keys left empty, deepest first, and tells the shell when
// file types changed.
void RemoveRegistryValues(InstallRun &run, const InstallRecord &record);

// ---- path_entries.cpp ----
// Appends the manifest's PATH entries (folder variables expanded) to the
// scope's PATH list, each once, and at an upgrade takes out the earlier
// version's entries this one no longer names, through the journal. The
// entries this product appended are listed in run.product.pathEntries (an
// entry the list held before is not); run.product.environmentChanged says
// whether the list changed. kExitRegistration, *failedPath naming the list,
// when it cannot be read or written.
ExitStatus WritePathEntries(InstallRun &run, std::string *failedPath);
// The uninstaller's part: takes the record's entries (those its own
// manifest makes for the record's destination) out of the list, leaving
// every other entry, and tells the programs when the list changed.
void RemovePathEntries(InstallRun &run, const InstallRecord &record);

// ---- registration.cpp ----
struct Registration {
    std::string destination;     // InstallLocation; the uninstaller lies in it
    uint32_t estimatedKilobytes; // EstimatedSize
};
// Writes the entry of the manifest's id below HKCU (per-user) or HKLM, with
// DisplayName (the title), DisplayVersion and Publisher (when given),
// InstallLocation, UninstallString, QuietUninstallString (with /S),
// DisplayIcon, EstimatedSize, NoModify and NoRepair, every change through
// the journal. False when a value cannot be written.
bool RegisterProduct(InstallRun &run, const Registration &entry);
// The InstallLocation of a registered product; false when not registered.
bool FindRegistration(const std::string &id, bool perUser, std::string *installLocation);
// kExitDowngrade, *installed naming the registered version, when the
// product's registration holds a later DisplayVersion than the manifest's
// version (CompareVersions) and the manifest does not allow a downgrade;
// else kExitInstalled (no id, no version on either side, or not later).
ExitStatus CheckDowngrade(InstallRun &run, std::string *installed);
// Deletes a registration key; true when it is gone (or was never there).
bool RemoveRegistration(const RecordKey &entry);

// ---- finish_install.cpp ----
// Looks for an earlier install of the manifest's id (its registration and
// the record in its folder), kept in run.product for the upgrade.
// *location is its folder, for the destination proposed; false when there
// is none (or no id).
bool FindPreviousInstall(InstallRun &run, std::string *location);
// With every file written and the journal still open: sets aside what an
// earlier install of the same id left that this one lacks, writes the
// uninstaller and the record, and registers the product. Does nothing
// without an id. Anything but kExitInstalled leaves the journal to be
// undone, *failedPath naming what is at fault.
ExitStatus FinishProduct(InstallRun &run, std::string *failedPath);
// After the journal is kept: removes the earlier install's folders and
// value keys that are now empty, except the destination and the folders the
// manifest lists (its empty folders), which the install keeps.
void AfterCommit(InstallRun &run);

// ---- restart_cleanup.cpp ----
// Deletes `file`, then each of `folders` that is empty (parents last), at
// the next restart. A machine install asks Windows itself (MoveFileEx, whose
// list lives under HKLM and needs an administrator). A per-user install, which
// writes nothing outside the user's profile and HKCU, and a machine install
// whose request Windows refused, use the user's run-once list on Windows NT
// (a command of the system's interpreter, run once at the next log-on).
// Windows 9x, which has neither the request nor users of its own, gets the
// [rename] section of WININIT.INI, read at start-up.
void DeleteAtRestart(InstallRun &run, const std::string &file, const std::vector<std::string> &folders = {});
// After the journal is kept: the old files it could not delete (in use,
// renamed aside but held open) are left to the next restart, each logged;
// those in the destination are added to the install record, so that an
// uninstall before the restart removes them too. kExitRestartNeeded when
// there was any, else kExitInstalled.
ExitStatus LeaveToRestart(InstallRun &run, const std::vector<std::string> &undeleted);

// ---- uninstall.cpp ----
// A run as the uninstaller (size slot kUninstallerSlot holds the mark):
// removes what the record beside the program lists, its registration and,
// last, the program itself. Exit statuses in install_status.h.
ExitStatus RunUninstaller(InstallRun &run, const char *commandLine);
// True when `commandLine` is the one the uninstaller starts its copy with,
// which deletes the uninstaller once it has ended.
bool IsCleanupRun(const char *commandLine);

#endif // GANTRY_INSTALLER_PRODUCT_PRODUCT_H
