// install_path.h: the rule for a file's destination path in an install
// manifest, the one gantry-pack applies when it builds a setup and the
// installer library applies when it reads the manifest, so that what the
// tool accepts installs.
//
// A path is relative to the destination folder, its components separated by
// "\" or "/", and it must name a file that Windows can create under any
// destination folder the installer accepts:
// - not empty; no empty component (no leading, doubled or trailing
//   separator), no "." or ".." component: such paths are refused, not
//   normalised, so the manifest holds exactly what was checked;
// - no drive ("C:"), no stream (":"), none of < > " | ? * and no control
//   character;
// - no component ending in "." or " " (Windows strips them, so "a." would be
//   "a" and ". ." would climb out);
// - no component that is a device name: CON, PRN, AUX, NUL, CONIN$,
//   CONOUT$, COM1-9, LPT1-9 and COM/LPT followed by a superscript 1, 2 or 3
//   (in UTF-8 or as the single ANSI byte), in any case, alone or before an
//   extension, with or without spaces before the dot ("nul .txt");
// - at most kInstallPathMax bytes, and short enough for the shortest
//   destination (see FitsUnderDestination);
// - valid UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF):
//   the installer hands the name to Windows' wide calls as UTF-16.
// Across the files of one manifest (InstallPathSet): no two paths that name
// the same file, letters compared without ASCII case (A-Z = a-z; bytes
// outside ASCII are compared as they are), "\" and "/" alike; and no file
// whose path is also a folder of another file ("x" beside "x/y").
//
// Lengths count UTF-8 bytes. A character takes at least as many UTF-8 bytes
// as UTF-16 units (1-3 bytes for one unit, 4 for a surrogate pair) and as
// bytes of any ANSI code page (at most 2 in a double-byte one, for a
// character of 2 or 3 UTF-8 bytes), so a path within these bounds also fits
// MAX_PATH for the wide calls on Windows NT and the ANSI ones on 9x; a name
// of many non-ASCII characters is held to fewer characters than Windows
// would take, never more. Portable:
// no Windows header; built into gantry-pack and the installer library, never
// into the stub.
#ifndef GANTRY_FORMAT_INSTALL_PATH_H
#define GANTRY_FORMAT_INSTALL_PATH_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>

// Windows' limits for the ANSI file calls: MAX_PATH (260) less the
// terminating zero for a file, and CreateDirectory's MAX_PATH - 12 (room for
// an 8.3 name) less the zero for a folder.
constexpr uint32_t kWindowsPathMax = 259;
constexpr uint32_t kWindowsFolderMax = 247;
static_assert(kWindowsFolderMax == kWindowsPathMax + 1 - 12 - 1, "a folder leaves room for an 8.3 name");
// The shortest destination, a drive's root "C:\", is joined to a path
// without a further separator.
constexpr uint32_t kShortestDestination = 3;
// The longest path a manifest may hold: one that fits under "C:\". A longer
// chosen destination leaves less; the installer checks every path against
// the chosen one before it creates anything.
constexpr uint32_t kInstallPathMax = kWindowsPathMax - kShortestDestination;
static_assert(kInstallPathMax == 256, "a path under C:\\ fills MAX_PATH");

// Why a path is refused; one reason each.
enum PathFault : int32_t {
    kPathOk = 0,
    kPathEmpty,              // no characters
    kPathTooLong,            // does not fit under the shortest destination
    kPathAbsolute,           // begins with a separator
    kPathDrive,              // begins with "X:"
    kPathFolder,             // ends with a separator: names a folder
    kPathEmptyComponent,     // two separators in a row
    kPathDotComponent,       // a "." or ".." component
    kPathBadCharacter,       // : < > " | ? * or a control character
    kPathTrailingDotOrSpace, // a component ending in "." or " "
    kPathDeviceName,         // a component that names a device
    kPathDuplicate,          // another file has the same path, case aside
    kPathFileIsFolder,       // a file is a folder of another file's path
    kPathNotUtf8,            // not valid UTF-8
};

// True when the bytes are valid UTF-8: shortest forms only, no surrogate
// (U+D800-DFFF), nothing above U+10FFFF.
bool IsUtf8(const char *text, size_t length);
inline bool IsUtf8(const std::string &text) { return IsUtf8(text.data(), text.size()); }

// A short English description of a fault, for messages.
const char *PathFaultText(PathFault fault);

// The rule for one path (everything but the checks across files).
PathFault CheckInstallPath(const char *path, size_t length);
inline PathFault CheckInstallPath(const std::string &path) {
    return CheckInstallPath(path.data(), path.size());
}

// True when `path` joined to `destination` as the installer joins them
// (trailing separators and spaces of the destination dropped, one "\"
// between) is at most kWindowsPathMax bytes and its folder at most
// kWindowsFolderMax.
bool FitsUnderDestination(const std::string &destination, const std::string &path);
// The same for a folder to create: at most kWindowsFolderMax bytes joined.
bool FolderFitsUnderDestination(const std::string &destination, const std::string &folder);

// The checks across the files of one manifest. Add the paths in manifest
// order; each must already have passed CheckInstallPath.
class InstallPathSet {
public:
    // kPathOk, or kPathDuplicate / kPathFileIsFolder with *other (when not
    // null) naming the earlier path it collides with.
    PathFault Add(const std::string &path, std::string *other);
    // A folder to create (after every file): it may hold files already
    // added, but may not be a file's path or lie below one, nor be given
    // twice (kPathDuplicate).
    PathFault AddFolder(const std::string &path, std::string *other);

private:
    std::map<std::string, std::string> files_;   // folded path -> path as given
    std::map<std::string, std::string> folders_; // folded folder -> a file below it
    std::map<std::string, std::string> created_; // folded folder line -> folder as given
};

// A destination folder in its working form: leading and trailing spaces
// removed, "/" turned into "\", trailing separators removed (except the one
// of a drive's root, "C:\"). It must be absolute, "X:\..." or
// "\\server\share...", hold none of the characters Windows refuses in names,
// and be at most kWindowsFolderMax characters. False otherwise.
bool NormalizeDestination(const std::string &input, std::string *out);

#endif // GANTRY_FORMAT_INSTALL_PATH_H
