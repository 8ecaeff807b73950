// run_after.h: how the standard installer library writes the destination and
// the other folder variables into its run-after command, so that a folder
// with spaces stays one argument.
//
// The command is split into words at spaces and tabs outside double quotes.
// A word that holds a folder variable ("$DEST", "$PROGRAMFILES", ...; see
// format/folder_variables.h) and no double quote of its own is put in
// double quotes as a whole: `$DEST\app.exe /quiet` into C:\Program Files\App
// becomes `"C:\Program Files\App\app.exe" /quiet`, which Windows starts as
// that one program (unquoted, it would look for C:\Program.exe first). A
// word that holds a double quote is left as its author wrote it, so a word
// quoted by hand is never quoted twice. Backslashes that would end up just
// before the closing quote are doubled, so that a program splitting its
// arguments the C runtime's way does not read them as an escaped quote.
//
// Portable: no Windows header, so the host's unit tests run the same code.
#ifndef GANTRY_INSTALLER_RULES_RUN_AFTER_H
#define GANTRY_INSTALLER_RULES_RUN_AFTER_H

#include <string>

#include "format/folder_variables.h"

// The marker that stands for the destination folder in a run-after command.
constexpr const char *kDestinationMarker = "$DEST";

// The command with every word that holds a folder variable quoted (rules
// above); the variables are left in place, for ExpandRunAfter to replace
// with `values`, whose trailing backslashes are counted here.
std::string QuoteFolderWords(const std::string &command, const FolderValues &values);
// The same with $DEST alone known, as `destination`.
std::string QuoteDestinationWords(const std::string &command, const std::string &destination);

#endif // GANTRY_INSTALLER_RULES_RUN_AFTER_H
