// reader.cpp: reading the install manifest (format in manifest.h): the
// walk over its lines, and the ordering rules that hold across every block,
// stated here once; each key's own line is read by its block's table
// (blocks.h).
//
// The ordering rules, checked in this order before a key's reader runs:
// 1. Groups stand together. While a group's required lines are not all
//    there (a registry value without its data, a shortcut without its
//    target), no other known line may come; any other known line ends a
//    group. Inside one, its lines come in their stages' order: a group
//    begins with its first line, its required lines follow one by one, and
//    its optional lines after them in rising order, each at most once (a
//    file-time belongs to the file line just before it, once).
// 2. Once-only keys (the head's and the product's) do not repeat.
// 3. The sequence (head and files): a key's rank is never below the last
//    one's; a key may come only when every required key ranked before it
//    was seen (else kManifestMissingKey at that line).
// Unknown keys and blank lines after the first line are skipped, and do
// not end a group. Once every line is read: every required key was seen,
// no group lacks a required line, and each block's own rule holds (a run
// label needs run-after; a version or publisher needs an id); a fault of
// the whole text has line 0.
#include <string.h>

#include <string>

#include "format/line_reader.h"
#include "format/manifest/blocks.h"

namespace {

const ManifestBlock *const *const kBlocks = kManifestBlocks; // blocks.h

// The number of lines of each group that must all come (blocks.h).
const uint8_t kGroupRequired[kGroupCount] = {
    0, // kGroupNone
    1, // kGroupFile: the file line; its time is optional
    3, // kGroupRegistry: every line of a value
    2, // kGroupShortcut: the link and its target
};

// Where the ordering rules stand after the lines read so far.
struct OrderState {
    uint8_t groupStage[kGroupCount] = {}; // the last stage read of each group, 0 outside one
    KeyRank lastRank = kRankNone;
    bool keySeen[kManifestBlockCount][kBlockKeysMax] = {}; // by block and place in its table
};

// A known key, and where the reader keeps whether it was seen; null for
// an unknown key.
const ManifestKey *FindKey(TextSpan name, OrderState *state, bool **seen) {
    for (size_t b = 0; b < kManifestBlockCount; ++b)
        for (size_t i = 0; i < kBlocks[b]->keyCount; ++i)
            if (SpanIs(name, kBlocks[b]->keys[i].name)) {
                *seen = &state->keySeen[b][i];
                return &kBlocks[b]->keys[i];
            }
    return nullptr;
}

// A group lacks a required line: it was begun and has not reached them all.
bool GroupOpen(const OrderState &state, KeyGroup group) {
    return state.groupStage[group] != 0 && state.groupStage[group] < kGroupRequired[group];
}

// Rule 1 for `key`: kManifestOk, or kManifestBadOrder.
ManifestResult CheckGroups(const ManifestKey &key, OrderState *state) {
    for (int group = kGroupNone + 1; group < kGroupCount; ++group) {
        if (group == key.group) continue;
        if (GroupOpen(*state, static_cast<KeyGroup>(group))) return kManifestBadOrder;
        state->groupStage[group] = 0;
    }
    if (key.group == kGroupNone) return kManifestOk;
    const uint8_t last = state->groupStage[key.group];
    if (key.stage == 1) {
        if (GroupOpen(*state, key.group)) return kManifestBadOrder; // the last one is not complete
    } else if (last == 0) {
        return kManifestBadOrder; // no group begun
    } else if (last < kGroupRequired[key.group] ? key.stage != last + 1 : key.stage <= last) {
        return kManifestBadOrder;
    }
    state->groupStage[key.group] = key.stage;
    return kManifestOk;
}

// Rules 2 and 3 for `key`: kManifestOk, kManifestBadOrder or kManifestMissingKey.
// *seen is the key's own "seen".
ManifestResult CheckSequence(const ManifestKey &key, bool *seen, OrderState *state) {
    if ((key.flags & kKeyOnce) != 0 && *seen) return kManifestBadOrder;
    *seen = true;
    if (key.rank == kRankNone) return kManifestOk;
    if (key.rank < state->lastRank) return kManifestBadOrder;
    for (size_t b = 0; b < kManifestBlockCount; ++b)
        for (size_t i = 0; i < kBlocks[b]->keyCount; ++i) {
            const ManifestKey &required = kBlocks[b]->keys[i];
            if ((required.flags & kKeyRequired) != 0 && required.rank < key.rank && !state->keySeen[b][i])
                return kManifestMissingKey;
        }
    state->lastRank = key.rank;
    return kManifestOk;
}

// What is checked once every line is read.
ManifestResult Finish(const Manifest &manifest, const OrderState &state) {
    for (size_t b = 0; b < kManifestBlockCount; ++b)
        for (size_t i = 0; i < kBlocks[b]->keyCount; ++i)
            if ((kBlocks[b]->keys[i].flags & kKeyRequired) != 0 && !state.keySeen[b][i])
                return kManifestMissingKey;
    for (int group = kGroupNone + 1; group < kGroupCount; ++group)
        if (GroupOpen(state, static_cast<KeyGroup>(group))) return kManifestMissingKey;
    for (size_t b = 0; b < kManifestBlockCount; ++b) {
        if (kBlocks[b]->finish == nullptr) continue;
        const ManifestResult result = kBlocks[b]->finish(manifest);
        if (result != kManifestOk) return result;
    }
    return kManifestOk;
}

// The first line: "gantry-manifest <version>", nothing more.
ManifestResult ReadSignature(TextSpan text) {
    bool hadSpace = false;
    const TextSpan key = TakeField(&text, &hadSpace);
    if (!SpanIs(key, GANTRY_MANIFEST_MAGIC) || !hadSpace) return kManifestBadSignature;
    const TextSpan versionField = TakeField(&text, &hadSpace);
    uint32_t version = 0;
    if (hadSpace || !ParseNumber(versionField, &version)) return kManifestBadSignature;
    return version == kManifestVersion ? kManifestOk : kManifestBadVersion;
}

ManifestResult Fail(ManifestResult result, uint32_t lineNumber, uint32_t *line) {
    if (line != nullptr) *line = lineNumber;
    return result;
}

} // namespace

ManifestResult ParseManifest(const uint8_t *data, uint32_t size, Manifest *out, uint32_t *line,
                             PathFault *pathFault) {
    *out = Manifest();
    if (line != nullptr) *line = 0;
    if (pathFault != nullptr) *pathFault = kPathOk;
    if (data == nullptr || size == 0) return kManifestEmpty;
    LineReader lines(reinterpret_cast<const char *>(data), size);
    const uint32_t nulLine = lines.FirstNulLine();
    if (nulLine != 0) return Fail(kManifestBadCharacter, nulLine, line);

    ManifestRead read;
    read.out = out;
    read.pathFault = pathFault;
    OrderState order;
    TextSpan text;
    for (LineResult next; (next = lines.Next(&text)) != kLineEnd;) {
        const uint32_t lineNumber = lines.LineNumber();
        if (next == kLineStrayCr) return Fail(kManifestBadCharacter, lineNumber, line);
        if (lineNumber == 1) {
            const ManifestResult result = ReadSignature(text);
            if (result != kManifestOk) return Fail(result, lineNumber, line);
            continue;
        }
        if (text.length == 0) continue; // a blank line carries nothing
        KeyLine keyLine;
        const TextSpan name = TakeField(&text, &keyLine.hadSpace);
        keyLine.value = text;
        bool *seen = nullptr;
        const ManifestKey *key = FindKey(name, &order, &seen);
        if (key == nullptr) continue; // unknown keys are left for later versions
        ManifestResult result = CheckGroups(*key, &order);
        if (result == kManifestOk) result = CheckSequence(*key, seen, &order);
        if (result == kManifestOk) result = key->read(keyLine, &read);
        if (result != kManifestOk) return Fail(result, lineNumber, line);
    }
    return Fail(Finish(*out, order), 0, line);
}

const char *ManifestResultText(ManifestResult result) {
    switch (result) {
    case kManifestOk: return "no fault";
    case kManifestEmpty: return "the manifest is empty";
    case kManifestBadSignature: return "the manifest does not begin with its signature";
    case kManifestBadVersion: return "the manifest is of an unknown version";
    case kManifestBadCharacter: return "the manifest holds a NUL or a stray carriage return";
    case kManifestBadField: return "a line has a missing, empty or malformed field";
    case kManifestBadNumber: return "a number is malformed or out of range";
    case kManifestBadCrc: return "a CRC-32 is not eight lowercase hex digits";
    case kManifestBadPath: return "a file's destination path is not one Windows can install to";
    case kManifestBadOrder: return "a line is out of order or repeated";
    case kManifestMissingKey: return "a required line is missing";
    case kManifestTooLong: return "a title, path, licence or other text is too long";
    case kManifestNotUtf8: return "a title, folder, command or licence is not valid UTF-8";
    }
    return "unknown fault";
}

bool ReadManifestText(const std::string &text, Manifest *out, std::string *error) {
    uint32_t line = 0;
    PathFault fault = kPathOk;
    ManifestResult result = kManifestTooLong; // the reader counts in 32 bits
    if (text.size() <= UINT32_MAX)
        result = ParseManifest(reinterpret_cast<const uint8_t *>(text.data()),
                               static_cast<uint32_t>(text.size()), out, &line, &fault);
    error->clear();
    if (result == kManifestOk) return true;
    *error = "manifest";
    if (line != 0) *error += " line " + std::to_string(line);
    *error += std::string(": ") + ManifestResultText(result);
    if (fault != kPathOk) *error += std::string(": ") + PathFaultText(fault);
    return false;
}

bool LooksLikeManifest(const uint8_t *data, size_t size) {
    const size_t magic = sizeof(GANTRY_MANIFEST_MAGIC) - 1;
    if (size <= magic || memcmp(data, GANTRY_MANIFEST_MAGIC, magic) != 0) return false;
    char next = static_cast<char>(data[magic]);
    return next == ' ' || next == '\n' || next == '\r';
}
