// blocks.h: what the manifest's block files share, inside format/ only (the
// picture of the format is manifest.h). The manifest is read and written
// block by block: the head (title ... layout), the files (volumes, files,
// their times, folders), the product, the registry values, the shortcuts
// and the pages. Each block's file holds a table from each of its keys to a
// small reader of that key's line, and the block's writer; reader.cpp walks
// the lines, finds each key in the tables and applies the ordering rules
// once, for every block, before it calls the key's reader; writer.cpp
// writes the blocks in order.
#ifndef GANTRY_FORMAT_MANIFEST_BLOCKS_H
#define GANTRY_FORMAT_MANIFEST_BLOCKS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "format/install_path.h"
#include "format/line_reader.h"
#include "format/manifest.h"

// What a block's reader keeps between lines, beyond the manifest itself.
struct PagesState {
    bool licenseStarted = false; // a license line was read: the next one follows a "\n"
    uint32_t licenseShown = 0;   // LicenseShownSize of the text so far
    bool labelSeen = false;
};

// The state of one read, passed to every key's reader.
struct ManifestRead {
    Manifest *out;
    PathFault *pathFault; // may be null; set with kManifestBadPath and a path that is too long
    InstallPathSet paths; // the files' and folders' paths, checked across
    InstallPathSet links; // the shortcuts' links, checked across as files are
    PagesState pages;
};

// A key's line after its key: `value` is the rest of the line, `hadSpace`
// whether a space followed the key (a bare key has no value at all).
struct KeyLine {
    bool hadSpace;
    TextSpan value;
};

// Reads one line of a key into read->out; kManifestOk or the fault.
using KeyReader = ManifestResult (*)(KeyLine line, ManifestRead *read);

// Groups: lines that stand together in a fixed order, such as a registry
// value's three lines. A group's lines are its stages 1, 2, ...; its first
// few (kGroupRequired in reader.cpp) must all come, in order, before any
// other known line.
enum KeyGroup : uint8_t {
    kGroupNone = 0,
    kGroupFile,     // a file line and its file-time
    kGroupRegistry, // registry, registry-name, registry-data
    kGroupShortcut, // shortcut, shortcut-target, then the optional lines
    kGroupCount,
};

// The sequence: the head's and the files' keys, each with its rank, which
// may not fall below the rank of the sequence's last key.
enum KeyRank : uint8_t {
    kRankNone = 0, // outside the sequence
    kRankTitle,
    kRankDestination,
    kRankRunAfter,
    kRankRunAfterSilent,
    kRankHeaderLength,
    kRankLayout,
    kRankVolume,
    kRankFile,
    kRankFolder, // after every file
};

// What else the ordering rules hold a key to.
enum KeyFlags : uint8_t {
    kKeyAny = 0,      // as often as it comes
    kKeyOnce = 1,     // at most once in a manifest
    kKeyRequired = 2, // must be present (keys of the sequence only)
};

// One known key: its name, its reader, and its place in the ordering rules.
struct ManifestKey {
    const char *name;
    KeyReader read;
    KeyRank rank;   // kRankNone outside the sequence
    uint8_t flags;  // KeyFlags
    KeyGroup group; // kGroupNone outside a group
    uint8_t stage;  // 1-based stage in its group, 0 outside one
};

// One block: its keys, the rule it holds across the whole text once every
// line is read (null: none), and its writer.
struct ManifestBlock {
    const ManifestKey *keys;
    size_t keyCount;
    ManifestResult (*finish)(const Manifest &manifest); // kManifestOk or the fault
    void (*write)(const Manifest &manifest, std::string *out);
};

// The most keys one block may have (the shortcuts' six, with room), so that
// the reader keeps a key's "seen" in a fixed array.
constexpr size_t kBlockKeysMax = 8;

// A block of a table of keys; the table's size is pinned to kBlockKeysMax.
template <size_t N>
constexpr ManifestBlock MakeBlock(const ManifestKey (&keys)[N], ManifestResult (*finish)(const Manifest &),
                                  void (*write)(const Manifest &, std::string *)) {
    static_assert(N <= kBlockKeysMax, "a block's keys fit the reader's array of them");
    return ManifestBlock{keys, N, finish, write};
}

// The blocks, each defined in its file (head.cpp ... pages.cpp), and the
// list of them in the order the writer puts them down and the reader looks
// a key up.
extern const ManifestBlock kHeadBlock;
extern const ManifestBlock kFilesBlock;
extern const ManifestBlock kProductBlock;
extern const ManifestBlock kRegistryBlock;
extern const ManifestBlock kShortcutBlock;
extern const ManifestBlock kPagesBlock;
inline const ManifestBlock *const kManifestBlocks[] = {&kHeadBlock,     &kFilesBlock,    &kProductBlock,
                                                       &kRegistryBlock, &kShortcutBlock, &kPagesBlock};
constexpr size_t kManifestBlockCount = sizeof(kManifestBlocks) / sizeof(kManifestBlocks[0]);

// Decimal unsigned 32-bit: one or more digits, no sign, at most 4294967295.
inline bool ParseNumber(TextSpan s, uint32_t *value) {
    if (s.length == 0) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < s.length; ++i) {
        const char c = s.text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
        if (v > UINT32_MAX) return false; // checked per digit, so v never wraps
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// The text of a span, for a value the manifest keeps.
inline std::string SpanText(TextSpan s) { return std::string(s.text, s.length); }

// True when `text` ends in `suffix` (lower case), ASCII letters folded.
inline bool EndsWithFolded(const std::string &text, const char *suffix) {
    const size_t n = strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// "key value\n", the form of every line the writer puts down.
inline void WriteLine(const char *key, const std::string &value, std::string *out) {
    *out += key;
    *out += ' ';
    *out += value;
    *out += '\n';
}

#endif // GANTRY_FORMAT_MANIFEST_BLOCKS_H
