// install_path.cpp: the destination-path rule of the install manifest (the
// rule itself is listed in install_path.h).
#include "format/install_path.h"

#include <string.h>

namespace {

// Decides whether relative paths can be installed as files on Windows, first one by one and then
// against each other. CheckInstallPath tests the shape of the whole path, hands each component to
// CheckComponent and ends with the length limits. InstallPathSet compares paths through folded
// keys held in three maps: files, the folders those files imply, and folders asked for by
// themselves. It does not run the syntax check itself, and it inserts only after its lookups
// succeed, so a refused path leaves the set unchanged.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One key for the paths that name the same file on Windows.
std::string FoldPath(const std::string &path) {
    std::string key = path;
    // Each byte maps to one byte, so offsets in the key equal those in the path. "Docs/A.txt" and
    // "docs\a.TXT" both become "docs\a.txt".
    for (char &c : key) c = c == '/' ? '\\' : FoldAscii(c);
    return key;
}

bool EqualsFolded(const char *text, size_t length, const char *word) {
    // Equal lengths keep the loop inside both strings; text is a slice and need not end in a null
    // byte.
    if (strlen(word) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (FoldAscii(text[i]) != FoldAscii(word[i])) return false;
    return true;
}

// A superscript one, two or three: in UTF-8 (C2 B9, C2 B2, C2 B3) or as the
// single byte of the ANSI code pages that carry them (Windows-1252, Latin-1).
// Returns its length in bytes, 0 for anything else.
size_t SuperscriptDigitLength(const unsigned char *p, size_t length) {
    auto isSuperscript = [](unsigned char c) { return c == 0xB9 || c == 0xB2 || c == 0xB3; };
    if (length == 1 && isSuperscript(p[0])) return 1;
    if (length == 2 && p[0] == 0xC2 && isSuperscript(p[1])) return 2;
    return 0;
}

// The device is named by the part before the first dot, without the spaces
// Windows drops before it ("nul .txt" opens NUL).
bool IsDeviceName(const char *component, size_t length) {
    const char *dot = static_cast<const char *>(memchr(component, '.', length));
    // Cutting at the first dot makes "con.tar.gz" count as "con".
    size_t base = dot != nullptr ? static_cast<size_t>(dot - component) : length;
    while (base > 0 && component[base - 1] == ' ') --base;
    static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : kDevices)
        if (EqualsFolded(component, base, device)) return true;
    // The length test comes first so that the three-byte comparisons stay inside the component.
    if (base < 4 || !(EqualsFolded(component, 3, "COM") || EqualsFolded(component, 3, "LPT"))) return false;
    const char *digit = component + 3;
    size_t digitLength = base - 3;
    // "COM1" leaves one digit and is refused; "COM10" leaves two bytes that are no superscript and
    // is an ordinary name.
    if (digitLength == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
    return SuperscriptDigitLength(reinterpret_cast<const unsigned char *>(digit), digitLength) != 0;
}

bool IsRefusedCharacter(char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // pass for control characters.
    return static_cast<unsigned char>(c) < 0x20 || strchr("<>:\"|?*", c) != nullptr;
}

PathFault CheckComponent(const char *component, size_t length) {
    if (length == 0) return kPathEmptyComponent;
    // Must precede the trailing-dot test, which would otherwise report "." and ".." under the
    // wrong fault.
    if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
        return kPathDotComponent;
    for (size_t i = 0; i < length; ++i)
        if (IsRefusedCharacter(component[i])) return kPathBadCharacter;
    char last = component[length - 1];
    if (last == '.' || last == ' ') return kPathTrailingDotOrSpace;
    // Runs before the UTF-8 test so that "COM" with a single-byte superscript is reported as a
    // device name.
    if (IsDeviceName(component, length)) return kPathDeviceName;
    if (!IsUtf8(component, length)) return kPathNotUtf8;
    return kPathOk;
}

} // namespace

const char *PathFaultText(PathFault fault) {
    switch (fault) {
    case kPathOk: return "no fault";
    case kPathEmpty: return "the path is empty";
    case kPathTooLong:
        return "the path is too long: at most 256 bytes, its folder at most 244, so that it fits under C:\\ "
               "within the Windows path limit";
    case kPathAbsolute: return "the path is absolute (it begins with a separator)";
    case kPathDrive: return "the path names a drive";
    case kPathFolder: return "the path ends with a separator: it names a folder, not a file";
    case kPathEmptyComponent: return "the path has an empty component (two separators in a row)";
    case kPathDotComponent: return "the path has a \".\" or \"..\" component";
    case kPathBadCharacter:
        return "the path holds a character Windows refuses in file names (: < > \" | ? * or a control "
               "character)";
    case kPathTrailingDotOrSpace:
        return "a component of the path ends with a dot or a space, which Windows drops";
    case kPathDeviceName:
        return "a component of the path is a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with "
               "or "
               "without an extension)";
    case kPathDuplicate: return "two files go to the same path (Windows does not tell case apart)";
    case kPathFileIsFolder: return "a file's path is also the folder of another file";
    case kPathNotUtf8: return "the path is not valid UTF-8";
    }
    return "unknown fault";
}

bool IsUtf8(const char *text, size_t length) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = p[i];
        size_t extra;
        // least is the smallest code that needs this many bytes; it exposes overlong forms, such
        // as C0 80, which decodes to 0.
        uint32_t code, least;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1Fu, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0Fu, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07u, least = 0x10000;
        } else {
            return false; // a continuation byte first, or F8-FF
        }
        // i is below length here, so the subtraction cannot wrap.
        if (length - i - 1 < extra) return false; // cut short
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3Fu);
        }
        // Also refuses surrogates and codes beyond Unicode. E2 82 AC decodes through 0x2 and 0x82
        // to 0x20AC, which is above 0x800 and passes.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

PathFault CheckInstallPath(const char *path, size_t length) {
    if (length == 0) return kPathEmpty;
    if (IsSeparator(path[0])) return kPathAbsolute;
    // Only a colon in second place is reported as a drive; a later one is a refused character in
    // its component.
    if (length >= 2 && path[1] == ':') return kPathDrive;
    // Tested before the loop, which would report the same ending as an empty component.
    if (IsSeparator(path[length - 1])) return kPathFolder;
    size_t start = 0;
    // The end of the path counts as a separator, so the last component is checked too.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && !IsSeparator(path[i])) continue;
        PathFault fault = CheckComponent(path + start, i - start);
        if (fault != kPathOk) return fault;
        start = i + 1;
    }
    // "C:\" is trimmed to two bytes and a separator is added, so the whole counts as length + 3.
    if (!FitsUnderDestination("C:\\", std::string(path, length))) return kPathTooLong;
    return kPathOk;
}

bool FitsUnderDestination(const std::string &destination, const std::string &path) {
    size_t kept = destination.size();
    while (kept > 0 && (IsSeparator(destination[kept - 1]) || destination[kept - 1] == ' ')) --kept;
    // Trimming avoids counting a separator twice. "C:\App\" with "bin\x.exe" keeps 6, giving a
    // whole of 6 + 1 + 9 = 16; lastSeparator is 4, so the folder is 10, the length of
    // "C:\App\bin".
    size_t whole = kept + 1 + path.size();
    size_t lastSeparator = path.size();
    while (lastSeparator > 0 && !IsSeparator(path[lastSeparator - 1])) --lastSeparator;
    // The folder that holds the file: the destination itself, or it, "\" and
    // the path's folders.
    size_t folder = lastSeparator == 0 ? kept : kept + lastSeparator;
    return whole <= kWindowsPathMax && folder <= kWindowsFolderMax;
}

PathFault InstallPathSet::Add(const std::string &path, std::string *other) {
    std::string key = FoldPath(path);
    auto found = files_.find(key);
    if (found != files_.end()) {
        if (other != nullptr) *other = found->second;
        return kPathDuplicate;
    }
    // The new file may not take the name of a known folder. *other receives the file that implied
    // the folder, or the folder as it was added.
    for (const auto *folders : {&folders_, &created_}) {
        auto folder = folders->find(key);
        if (folder != folders->end()) {
            if (other != nullptr) *other = folder->second;
            return kPathFileIsFolder;
        }
    }
    // The reverse case: for "a\b\c", neither "a" nor "a\b" may already be a file.
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] != '\\') continue;
        auto file = files_.find(key.substr(0, i));
        if (file != files_.end()) {
            if (other != nullptr) *other = file->second;
            return kPathFileIsFolder;
        }
    }
    // emplace keeps an existing entry, so a shared folder stays tied to the first file that needed
    // it.
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] == '\\') folders_.emplace(key.substr(0, i), path);
    files_.emplace(key, path);
    return kPathOk;
}

PathFault InstallPathSet::AddFolder(const std::string &path, std::string *other) {
    std::string key = FoldPath(path);
    // Only created_ is consulted for duplicates: a folder that a file already implies may still be
    // added.
    auto found = created_.find(key);
    if (found != created_.end()) {
        if (other != nullptr) *other = found->second;
        return kPathDuplicate;
    }
    // The folder itself, or any folder above it, may not be a file.
    for (size_t i = 0; i <= key.size(); ++i) {
        if (i < key.size() && key[i] != '\\') continue;
        auto file = files_.find(key.substr(0, i));
        if (file != files_.end()) {
            if (other != nullptr) *other = file->second;
            // At the full length the file has the folder's own name; at a shorter prefix it stands
            // where a parent folder is needed.
            return i == key.size() ? kPathDuplicate : kPathFileIsFolder;
        }
    }
    created_.emplace(key, path);
    return kPathOk;
}

bool FolderFitsUnderDestination(const std::string &destination, const std::string &folder) {
    size_t kept = destination.size();
    while (kept > 0 && (IsSeparator(destination[kept - 1]) || destination[kept - 1] == ' ')) --kept;
    // No file name is added, so only the folder limit applies: "D:\" with "data" counts 2 + 1 + 4
    // = 7.
    return kept + 1 + folder.size() <= kWindowsFolderMax;
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters Windows refuses in a folder's name (":" is checked apart: a
// drive's is allowed).
bool IsRefusedDestinationCharacter(char c) {
    return static_cast<unsigned char>(c) < 32 || strchr("<>\"|?*", c) != nullptr;
}

} // namespace

bool NormalizeDestination(const std::string &input, std::string *out) {
    size_t first = input.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    size_t last = input.find_last_not_of(' ');
    std::string d = input.substr(first, last - first + 1);
    for (char &c : d) {
        if (c == '/') c = '\\';
    }
    size_t rootLength;
    if (d.size() >= 3 && IsAsciiLetter(d[0]) && d[1] == ':' && d[2] == '\\') {
        rootLength = 3;
    } else if (d.size() >= 2 && d[0] == '\\' && d[1] == '\\') {
        // \\server\share: both parts present and non-empty.
        size_t serverEnd = d.find('\\', 2);
        if (serverEnd == std::string::npos || serverEnd == 2) return false;
        size_t shareEnd = d.find('\\', serverEnd + 1);
        if (shareEnd == std::string::npos) shareEnd = d.size();
        if (shareEnd == serverEnd + 1) return false;
        rootLength = shareEnd;
    } else {
        return false; // relative, or a drive without its root ("C:folder")
    }
    for (size_t i = 0; i < d.size(); ++i) {
        if (IsRefusedDestinationCharacter(d[i])) return false;
        if (d[i] == ':' && i != 1) return false; // a stream, or a second drive
    }
    while (d.size() > rootLength && d.back() == '\\') d.pop_back();
    if (d.size() > kWindowsFolderMax) return false;
    *out = d;
    return true;
}
