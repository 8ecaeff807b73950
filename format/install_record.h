// install_record.h: the install record, the list of everything an install
// created, which its uninstaller removes and a later install of the same
// product replaces; and the rule that keeps an uninstaller to the install's
// own things.
//
// The record is a text file beside the uninstaller in the destination
// folder, one "key value" line each, "\n" ends a line (a "\r" before it is
// dropped), the value taking the rest of the line:
//
//     gantry-install-record 1
//     id <product id>                  once; the manifest's id
//     scope machine|user               once; where the registration lies
//     destination <folder>             once; the install's folder, absolute
//     registry HKLM|HKCU <key>         zero or more; a key the install created
//     value-key HKLM|HKCU <key>        zero or more; a key created for the manifest's
//                                      registry values, parents first
//     value HKLM|HKCU <key>\t<name>    zero or more; a registry value the install
//                                      wrote (a tab, which no key holds, ends the key)
//     prior-value HKLM|HKCU <type> <hex> <key>\t<name>
//                                      zero or more; what one of the value lines'
//                                      values was before the install wrote it: its
//                                      type (decimal) and its bytes (hex digits, "-"
//                                      for none), put back by the uninstall
//     path-entry HKLM|HKCU <folder>    zero or more; a folder the install appended to
//                                      the environment's PATH list, removed alone
//     folder <path>                    zero or more; created, parents first
//     file <path>                      zero or more; written by the install
//     link <path>                      zero or more; a shortcut (.lnk) the install created
//
// Keys come in this order; blank lines and unknown keys are skipped (lines
// and fields as line_reader.h cuts them, the manifest's own rules). Paths
// are absolute, as the install wrote them. The uninstaller removes the
// registry values of its manifest (the install's own, which the value lines
// list too) and a value-key only once it is empty; a later version of the
// product reads the value lines to take out the values it no longer writes.
// A value that was there before the first install wrote it has a
// prior-value line: the uninstall (or a later version that no longer
// writes it) puts that value back instead of deleting it, and a later
// version that writes it again carries the line on, so that what the
// machine had is never lost. The name "@" is a key's default value. A file
// written over one that was there before is listed too (its old content was replaced); a folder that
// was there before is not, so an uninstall never removes it. Shortcuts lie
// in the Start menu or on the desktop; the folders created for them are
// folder lines like the others.
//
// Portable: no Windows header, so the host's unit tests run the same reader
// and writer the standard installer library does, which links this folder's
// library for it; beside the manifest, whose ids, registry keys and file
// names it shares.
#ifndef GANTRY_FORMAT_INSTALL_RECORD_H
#define GANTRY_FORMAT_INSTALL_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "format/manifest.h"

#define GANTRY_RECORD_MAGIC "gantry-install-record"
constexpr uint32_t kRecordVersion = 1;

// The uninstaller and the record beside it are named in format/manifest.h
// (kUninstallerName, kRecordName), which gantry-pack checks manifests with.

// The registry key of a product's registration, below HKLM or HKCU.
constexpr const char *kUninstallKeyBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The uninstaller is the setup's own launcher and library; this value in
// size slot 12 (one of the library's, 3..12) tells the library it runs as
// the uninstaller. The letters "GUni", little-endian.
constexpr uint32_t kUninstallerSlot = 12;
constexpr uint32_t kUninstallerMark = 0x696E5547u;
static_assert(kUninstallerSlot >= 3 && kUninstallerSlot <= 12, "a slot of the library's own");

struct RecordKey {
    bool perUser;    // HKCU; else HKLM
    std::string key; // below the root
};

// A registry value the install wrote.
struct RecordValue {
    bool perUser;    // HKCU; else HKLM
    std::string key; // below the root
    std::string name;
};
constexpr char kRecordValueSeparator = '\t'; // between a value line's key and name

// A value as it was before the install wrote it: its type and bytes as the
// platform's raw calls give them (installer/system/system.h), to be put
// back unchanged.
struct RecordPriorValue {
    bool perUser;    // HKCU; else HKLM
    std::string key; // below the root
    std::string name;
    uint32_t type;
    std::string data;
};
// The largest earlier value a record keeps: 1 MB, far above the 32767
// UTF-16 units of the longest environment value. An install refuses to
// write over a larger one rather than lose it.
constexpr uint32_t kPriorValueMax = 1u << 20;

struct InstallRecord {
    std::string id;
    bool perUser = false;
    std::string destination;
    std::vector<RecordKey> keys;
    std::vector<RecordKey> valueKeys;          // created for registry values, parents first
    std::vector<RecordValue> values;           // written, in the manifest's order
    std::vector<RecordPriorValue> priorValues; // of some of `values`, as they were before
    std::vector<RecordKey> pathEntries;        // appended to PATH (`key` the folder as appended)
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::vector<std::string> shortcuts; // absolute paths of .lnk files
};

// Results of ParseInstallRecord, one reason each.
enum RecordResult : int32_t {
    kRecordOk = 0,
    kRecordBadSignature, // not "gantry-install-record 1" first
    kRecordBadCharacter, // a NUL byte, or a CR inside a line
    kRecordBadField,     // a value missing or not of its form
    kRecordBadOrder,     // a key out of order, or a once-only key repeated
    kRecordMissingKey,   // id, scope or destination absent
    kRecordOutside,      // a path or key the install could not have created (CheckRecordScope)
};

// Reads a record of `size` bytes (not zero-terminated). On kRecordOk *out
// holds it; *line (when not null) is the 1-based line at fault, 0 for the
// text as a whole.
RecordResult ParseInstallRecord(const char *data, size_t size, InstallRecord *out, uint32_t *line);

// A short English description of a result, for messages and the log.
const char *RecordResultText(RecordResult result);

// The record's text; what it writes reads back the same.
std::string WriteInstallRecord(const InstallRecord &record);

// The registration key of a product: kUninstallKeyBase + "\" + id.
std::string RegistrationKey(const std::string &id);

// The rule an uninstaller holds a record to before it removes anything, so
// that a damaged or planted record cannot make it remove what the install
// did not create: the destination is `ownFolder` (the uninstaller's own
// folder); every file lies below the destination and is neither the
// uninstaller nor the record; every folder is the destination, lies below
// it, or is one of its parents (created to reach it, never a drive's root);
// the only key is the product's registration key. Paths are compared with
// ASCII letters folded; every value-key, in the record's scope, is the
// key of one of `values` (the manifest's registry values) or a key above
// one; every value line is in the record's scope and outside the
// product's registration key (which the registration alone writes); every
// prior-value line is the earlier value of one of the value lines; every
// path-entry is in the record's scope and a PATH entry of the manifest's
// form (IsPathEntry); and
// every shortcut ends in ".lnk" and lies below one of `shortcutFolders`
// (the Start menu and desktop folders of the record's scope on this
// machine); a folder that is not the destination's may also be a shortcut
// folder (IsShortcutFolder). kRecordOk or kRecordOutside.
RecordResult CheckRecordScope(const InstallRecord &record, const std::string &ownFolder,
                              const std::vector<ManifestRegistryValue> &values = {},
                              const std::vector<std::string> &shortcutFolders = {});

// True when `folder` is one of `shortcutFolders` or lies below one, and
// holds one of `shortcuts` (at any depth): a folder an install may have made
// to hold its shortcuts, and an uninstall may remove once it is empty.
bool IsShortcutFolder(const std::string &folder, const std::vector<std::string> &shortcuts,
                      const std::vector<std::string> &shortcutFolders);

// ASCII letters folded (A-Z = a-z), as Windows compares names.
bool SamePath(const std::string &a, const std::string &b);
// True when `path` lies strictly below the folder `folder`.
bool IsBelow(const std::string &path, const std::string &folder);

#endif // GANTRY_FORMAT_INSTALL_RECORD_H
