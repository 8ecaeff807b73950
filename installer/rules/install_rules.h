// install_rules.h: the portable rules of an installation by the standard
// installer library: where the files base and each entry lie in the
// archive's logical stream, which volume holds a position, how volume files
// are named, the "/D=" argument, the destination folder's form, joined
// paths and the run-after command.
//
// No Windows header: the host's unit tests run these as the library does.
// Every function that fills a result says how it fails instead of
// truncating.
#ifndef GANTRY_INSTALLER_RULES_INSTALL_RULES_H
#define GANTRY_INSTALLER_RULES_INSTALL_RULES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "format/entry_layout.h"
#include "format/folder_variables.h"
#include "format/install_path.h"
#include "format/manifest.h"

constexpr uint32_t kPathMax = kWindowsPathMax;          // MAX_PATH (260) less the terminating zero
constexpr uint32_t kDestinationMax = kWindowsFolderMax; // CreateDirectory's limit (format/install_path.h)

// The files base B = payloadBase + headerLength + sizeTable[1] + sizeTable[2]
// (the header, the manifest's entry and the library's entry come first).
// False when B, or the end of any file entry or the start of any volume
// counted from it, is not a position of the 32-bit signed logical stream.
bool ComputeFilesBase(const Manifest &manifest, int32_t payloadBase, uint32_t manifestStored,
                      uint32_t libraryStored, int32_t *base);

// The volume holding logical position `position`: the largest k whose
// absolute start (base + start_k) is at most `position`; volume 1, starting
// at 0, when there is none. *volumeStart is that absolute start (0 for
// volume 1).
uint32_t VolumeForPosition(const Manifest &manifest, int32_t base, int32_t position, int32_t *volumeStart);

// The true logical position of the next byte the launcher will read of
// `file`, from the arguments of a volume request. The launcher counts in
// readPosition only the bytes of the Deflate data, so in the ZIP layout its
// count lags by the local header; `remaining` (the entry's data bytes not yet
// read) gives the position exactly in both layouts. headerPending: the
// request comes before a ZIP entry's local header is read (the first request
// of a ZIP entry), when the position is the entry's first byte.
int32_t EntryReadPosition(int32_t base, const ManifestFile &file, bool zipLayout, bool headerPending,
                          int32_t remaining);

// The path of volume k beside the setup program: the program's path with
// its file extension (if any) replaced by ".wNN", NN being k in two digits.
// False when k is outside 2..99 or the result is longer than kPathMax.
bool MakeVolumePath(const std::string &programPath, uint32_t number, std::string *out);

// The "/D=" argument of a command line: the rest of the line after a "/D="
// that begins the line or follows a space, without trailing spaces and
// without one pair of surrounding double quotes. A whole token in quotes,
// such as  "/D=C:\Program Files\X"  (how a program that quotes its
// arguments passes one with spaces), is taken too. False when there is none.
bool FindDestinationArgument(const char *commandLine, std::string *value);

// NormalizeDestination, the destination folder's form, is format/'s
// (install_path.h): gantry-pack holds a setup's destination to the same rule.

// Length of the root of a normalized destination: 3 for "C:\...", the
// length of "\\server\share" for a network path. Folders below it are the
// ones an installation may have to create.
size_t DestinationRootLength(const std::string &destination);

// destination + "\" + relative path (its "/" turned into "\"). False when
// the result is longer than kPathMax.
bool JoinDestinationPath(const std::string &destination, const std::string &relative, std::string *out);

// The name an existing file at `path` is renamed aside to, attempt
// `number` (0..kAsideTries - 1): "~gsNNNN.tmp" in the file's own folder.
// False when the number is out of range or the result is longer than
// kPathMax.
constexpr uint32_t kAsideTries = 10000; // NNNN: four decimal digits
bool MakeAsidePath(const std::string &path, uint32_t number, std::string *out);
// The temporary name `number` of a new file written for `path`, renamed to
// it once whole: "~gnNNNN.tmp" in the same folder, apart from the set-aside
// names, within the same bounds.
bool MakeTempPath(const std::string &path, uint32_t number, std::string *out);

// True when `candidate` (a full path) is a name the installation of
// `manifest` into `destination` writes: one of its files, or a folder above
// one. Such a name must never hold a file set aside, or a later file of the
// same run would replace it and the commit, deleting what it set aside,
// would delete the installed file instead. Names are compared as Windows
// compares them, without regard to the case of ASCII letters (the only ones
// an aside name holds), and with either separator.
bool IsInstallPath(const Manifest &manifest, const std::string &destination, const std::string &candidate);

// The folder variables (bit 1 << FolderVariable) that a silent first
// install of `manifest` into the folder that `destination` names may expand:
// those that text, the run-after command and the registry values name, and
// for shortcuts also the Start menu's and the desktop's (a link lies in one
// of them). A name counts wherever it appears, so the set is never smaller
// than what an expansion asks for. Runs that show pages, uninstall or
// upgrade take every variable instead: what they expand is not known ahead.
constexpr uint32_t kEveryFolderVariable = (1u << kFolderVariableCount) - 1;
uint32_t FolderVariablesNamed(const Manifest &manifest, const std::string &destination);

// The run-after command with every folder variable replaced by its value
// in `values` ($DEST the destination), written zero-terminated into
// out[0..outSize). kExpandTooLong when it does not fit, kExpandUnresolved
// when a variable of it has no value (*missing names it), either with
// out[0] = 0: a command is never cut short or started half expanded.
ExpandResult ExpandRunAfter(const std::string &command, const FolderValues &values, char *out, size_t outSize,
                            FolderVariable *missing = nullptr);
// The same with $DEST alone known, as `destination`: false on any fault.
bool ExpandRunAfter(const std::string &command, const std::string &destination, char *out, size_t outSize);

// The destination after the Browse button picked `chosen`: the folder the
// page proposed ends in the product's own folder (C:\Program Files\App),
// and a user who browses to C:\Tools means C:\Tools\App, as Inno Setup
// does by default. So the last name of `proposed` is added to `chosen`,
// unless `chosen` already ends with that name (any case) or `proposed` has
// none. Neither is checked here: the page checks the result on OK.
std::string BrowsedDestination(const std::string &chosen, const std::string &proposed);

#endif // GANTRY_INSTALLER_RULES_INSTALL_RULES_H
