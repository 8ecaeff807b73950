// install_status.h: the exit status of gantry-installer.dll, the value
// MainEntry returns and the launcher passes on as the process exit status
// (gantry-pack's own statuses are pack/exit_codes.h).
//
// These numbers are stable: scripts and tests that run a setup rely on them,
// so a value is never renumbered or reused. A new outcome gets a new number.
//
// Whatever the status other than kExitInstalled, the run has left nothing
// behind: every file and folder it created is removed and every file it
// replaced is put back; an uninstall that ends otherwise has removed
// nothing. kExitInstalled is also the uninstaller's "removed".
#ifndef GANTRY_INSTALLER_INSTALL_STATUS_H
#define GANTRY_INSTALLER_INSTALL_STATUS_H

#include <stdint.h>

enum ExitStatus : int32_t {
    kExitInstalled = 0,     // every file was installed and verified
    kExitCancelled = 1,     // the user cancelled (dialog, progress window, backdrop close)
    kExitBadEntry = 2,      // an entry failed to extract or verify (errorCode 2, CRC or size)
    kExitVolumeMissing = 3, // a volume file of the archive could not be opened
    kExitNotWritable = 4,   // the destination is unusable: a folder or file can't be created or written
    kExitBadManifest = 5,   // the install manifest is missing or malformed, or (Windows 9x) names
                            // what the ANSI code page cannot hold
    // The uninstaller's own outcomes (it also returns 0 when everything is
    // removed, 1 when the user declines, 5 for a damaged manifest).
    kExitBadRecord = 6,    // uninstall: the install record is missing, malformed, or names what
                           // the install could not have made: nothing was removed
    kExitInUse = 7,        // uninstall: a file could not be removed (held open): nothing was removed
    kExitRegistration = 8, // the registration could not be written (install) or removed
                           // (uninstall): nothing was changed
    kExitDowngrade = 9,    // a later version of the product is installed and the setup was not
                           // built with --allow-downgrade: nothing was changed
    kExitOldWindows = 10,  // this Windows is older than the setup's --min-windows: nothing was changed
    kExitNeeds64Bit = 11,  // the destination names $PROGRAMFILES64 or $COMMONFILES64, which 32-bit
                           // Windows does not have: nothing was changed
    // Installed, but an old file the install replaced or took out was still
    // in use and is deleted at the next restart (ERROR_SUCCESS_REBOOT_REQUIRED,
    // the number other installers give the same outcome). The install is
    // complete and working; the status is a success.
    kExitRestartNeeded = 3010,
};
// True for the statuses that mean the product is installed.
inline bool Installed(ExitStatus status) { return status == 0 || status == kExitRestartNeeded; }

#endif // GANTRY_INSTALLER_INSTALL_STATUS_H
