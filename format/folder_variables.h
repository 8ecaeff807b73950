// folder_variables.h: the folder variables a setup may write in its
// destination folder ($PROGRAMFILES\My Product, $LOCALAPPDATA\Programs\App),
// resolved on the installing machine: the one list of names, the one way of
// replacing them, shared by gantry-pack (which checks what a setup holds)
// and the installer library (which fills in the values at install time).
//
// A variable is "$" followed by its name in capitals. It is recognised where
// the longest run of capitals, digits and "_" after a "$" is exactly a name
// of the list, so "$DESTINATION" is not "$DEST" followed by "INATION". Any
// other "$" is left as written ("$" is a legal character of a file name),
// and FindUnknownVariable lets a tool refuse a misspelt one.
//
// Portable and without exceptions: no Windows header.
#ifndef GANTRY_FORMAT_FOLDER_VARIABLES_H
#define GANTRY_FORMAT_FOLDER_VARIABLES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum FolderVariable : int32_t {
    kFolderProgramFiles = 0, // $PROGRAMFILES  the programs folder (C:\Program Files)
    kFolderLocalAppData,     // $LOCALAPPDATA  the user's local application data
    kFolderAppData,          // $APPDATA       the user's roaming application data
    kFolderDesktop,          // $DESKTOP       the desktop (the common one for a per-machine install)
    kFolderStartMenu,        // $STARTMENU     the Start menu (the common one for a per-machine install)
    kFolderWindows,          // $WINDIR        the Windows folder
    kFolderTemp,             // $TEMP          the temporary folder
    kFolderProgramFiles64,   // $PROGRAMFILES64 the 64-bit programs folder of 64-bit Windows
                             //                (none on 32-bit Windows, where a setup using it is refused)
    kFolderCommonFiles64,    // $COMMONFILES64 the 64-bit programs' shared files folder, likewise
    kFolderDest,             // $DEST          the destination folder, once chosen
    kFolderVariableCount,
};
static_assert(kFolderVariableCount == 10, "one name and one typical value per variable");

// "$PROGRAMFILES", ... for a variable of the list.
const char *FolderVariableName(FolderVariable variable);

// A plausible value of each variable on a Windows machine, for a tool that
// checks lengths before the real value is known (gantry-pack checks a
// setup's paths under its default destination so expanded). A real value
// may be longer: the installer checks again under the one it resolved.
const char *TypicalFolderValue(FolderVariable variable);

// The values a run has resolved, one per variable; an empty one is not
// known (yet): $DEST before the destination is chosen.
struct FolderValues {
    std::string value[kFolderVariableCount];
};

// Results of ExpandFolderVariables.
enum ExpandResult : int32_t {
    kExpandOk = 0,
    kExpandUnresolved, // a variable of the text has no value (*missing names it)
    kExpandTooLong,    // the result would be longer than maxLength bytes
};

// `text` with every variable replaced by its value. On any fault *out is
// left as it was: a path is never used half expanded or cut short.
ExpandResult ExpandFolderVariables(const std::string &text, const FolderValues &values, size_t maxLength,
                                   std::string *out, FolderVariable *missing = nullptr);

// True when `text` holds a variable of the list; *which (when not null) is
// the first one.
bool HasFolderVariable(const std::string &text, FolderVariable *which = nullptr);

// True when a "$" of `text` begins a run of capitals that is not a name of
// the list ("$PROGRAMFILE", "$LOCALAPPDATE"); *name is that run with its
// "$". A "$" followed by anything else ("$1", "a$b", "$") is not a variable.
bool FindUnknownVariable(const std::string &text, std::string *name);

#endif // GANTRY_FORMAT_FOLDER_VARIABLES_H
