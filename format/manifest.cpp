// manifest.cpp: reading and writing the install manifest (format in
// manifest.h).
//
// Every read is bounded by the size the caller gives: the text is cut into
// lines by scanning for "\n" within that size, and each field is a
// (pointer, length) view of its line, so an unterminated last line or a
// truncated one can never lead past the data.
#include "format/manifest.h"

#include <string.h>

#include "format/folder_variables.h"

namespace {

// A piece of the manifest: never zero-terminated.
struct Span {
    // Points into the caller's buffer and owns nothing, so a Span is usable only while that buffer
    // lives. Values that outlast the parse are copied into a std::string before they reach the
    // Manifest.
    const char *text;
    uint32_t length;
};

// An exact match, case included: the lengths are compared first, so "file" matches neither
// "file-time" nor "fil", and memcmp never reads past the span.
bool SpanIs(Span s, const char *word) {
    size_t n = strlen(word);
    return s.length == n && memcmp(s.text, word, n) == 0;
}

// Splits off the first field of *rest at the first space. The field may be
// empty (two spaces in a row, or nothing left). *rest becomes what follows
// the space; *hadSpace tells whether there was one.
Span TakeField(Span *rest, bool *hadSpace) {
    // The search stops at the first space, which lets a caller take the leading fields one by one
    // and leave a last field that has spaces of its own in *rest. "file 0 12" gives the field
    // "file" and leaves "0 12".
    const char *space = static_cast<const char *>(memchr(rest->text, ' ', rest->length));
    Span field;
    field.text = rest->text;
    // With no space the whole remainder is the field. *hadSpace is what separates "title" from
    // "title " for the callers: both leave *rest empty, but only the second had a separator.
    if (space == nullptr) {
        field.length = rest->length;
        rest->text += rest->length;
        rest->length = 0;
        *hadSpace = false;
    } else {
        // The length is taken while rest->text still points at the start of the field; moving the
        // pointer first would lose it. The 1 taken off with it below is the space itself, so "ab
        // cd" of length 5 leaves "cd" of length 2.
        field.length = static_cast<uint32_t>(space - rest->text);
        rest->text = space + 1;
        rest->length -= field.length + 1;
        *hadSpace = true;
    }
    return field;
}

// Decimal unsigned 32-bit: one or more digits, no sign, at most 4294967295.
bool ParseNumber(Span s, uint32_t *value) {
    if (s.length == 0) return false;
    uint64_t v = 0;
    // Leading zeros are accepted, since only the value is bounded and not the count of digits:
    // "007" reads as 7. *value is written on success only.
    for (uint32_t i = 0; i < s.length; ++i) {
        char c = s.text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
        // The largest v that enters a round is 4294967295, and ten times that plus 9 is far below
        // 2^64. "4294967296" is refused at its last digit, when v goes from 429496729 to
        // 4294967296.
        if (v > UINT32_MAX) return false; // checked per digit, so v never wraps
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool ParseCrc(Span s, uint32_t *value) {
    // The width is fixed, so a short CRC has to be padded with zeros, as WriteManifest does.
    // Upper-case digits are refused below, which leaves one spelling for each value.
    if (s.length != kCrcHexDigits) return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < s.length; ++i) {
        char c = s.text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return false;
        }
        // Each digit moves the earlier ones up by four bits: "000000ff" becomes 15 after the
        // seventh digit and 15 * 16 + 15 = 255 after the eighth.
        v = (v << 4) | digit;
    }
    *value = v;
    return true;
}

// Ranks of the known keys: a key's rank may not be below the last one seen,
// and the once-only keys (rank < kRankVolume) may not repeat.
enum KeyRank : int {
    // ParseManifest compares these values with "<", so the order of declaration is the order the
    // lines must have in a manifest. A new key has to be placed where its line belongs.
    kRankNone = 0,
    kRankTitle,
    kRankDestination,
    kRankRunAfter,
    kRankRunAfterSilent,
    kRankHeaderLength,
    kRankLayout,
    // The first key that may repeat: ParseManifest refuses a second line of the same rank only
    // below this value, so a new once-only key belongs above it.
    kRankVolume,
    kRankFile,
    kRankFolder, // after every file
};

// Gives kRankNone for whatever is not ranked, including the keys of the product, registry, pages
// and shortcut blocks. ParseManifest therefore has to test for those before it takes kRankNone to
// mean an unknown key.
KeyRank RankOf(Span key) {
    if (SpanIs(key, "title")) return kRankTitle;
    if (SpanIs(key, "destination")) return kRankDestination;
    if (SpanIs(key, "run-after")) return kRankRunAfter;
    if (SpanIs(key, kRunAfterSilentKey)) return kRankRunAfterSilent;
    if (SpanIs(key, "header-length")) return kRankHeaderLength;
    if (SpanIs(key, "layout")) return kRankLayout;
    if (SpanIs(key, "volume")) return kRankVolume;
    if (SpanIs(key, "file")) return kRankFile;
    if (SpanIs(key, kFolderKey)) return kRankFolder;
    return kRankNone;
}

// ---- File times ----------------------------------------------------------
// A "file-time" line, outside the ranks: it belongs to the file line just
// before it, so it may come wherever a file line may be followed.

// Decimal unsigned 64-bit, 1..kFileTimeMax.
bool ParseFileTime(Span s, uint64_t *value) {
    // The length is bounded before the loop because the loop itself has no overflow check. The
    // largest 19-digit number, 9999999999999999999, is below 2^64 = 18446744073709551616; a
    // twentieth digit could wrap. Leading zeros count towards the 19.
    if (s.length == 0 || s.length > 19) return false; // kFileTimeMax has 19 digits
    uint64_t v = 0;
    for (uint32_t i = 0; i < s.length; ++i) {
        char c = s.text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0'); // 19 digits stay below 2^64
    }
    // Zero is refused because a modified of 0 stands for "no time" in WriteFileTime, which then
    // writes no line; a zero read here could not be told from a missing one.
    if (v == 0 || v > kFileTimeMax) return false;
    *value = v;
    return true;
}

// Has to be called straight after the file's own line is written, as the reader gives the time to
// the last file it has read.
void WriteFileTime(const ManifestFile &file, std::string *out) {
    if (file.modified != 0) *out += std::string(kFileTimeKey) + " " + std::to_string(file.modified) + "\n";
}

// Lets a caller record the line and return the fault in one statement. A lineNumber of 0 means
// that the fault belongs to no one line, for instance a key missing at the end; ReadManifestText
// then names no line.
ManifestResult Fail(ManifestResult result, uint32_t lineNumber, uint32_t *line) {
    if (line != nullptr) *line = lineNumber;
    return result;
}

// ---- The product block -----------------------------------------------------
// Its keys stand apart from the ranked ones: each at most once, in any
// order, anywhere after the first line.

enum ProductKey : int {
    // The values index productSeen in ParseManifest, so they start at 0 and have no gaps.
    kProductScope = 0,
    kProductId,
    kProductVersion,
    kProductPublisher,
    // Sizes productSeen, so it has to stay last.
    kProductKeyCount,
};

int ProductKeyOf(Span key) {
    if (SpanIs(key, "scope")) return kProductScope;
    if (SpanIs(key, "id")) return kProductId;
    if (SpanIs(key, "version")) return kProductVersion;
    if (SpanIs(key, "publisher")) return kProductPublisher;
    // Below every index, as 0 is a real key here; callers test for >= 0.
    return -1;
}

// Reads the value of a product key into *out; kManifestOk or the fault.
ManifestResult ReadProductValue(int key, Span value, Manifest *out) {
    // A key with nothing after its space is a fault and not an empty value. That is why
    // WriteProductBlock leaves out a field that is empty.
    if (value.length == 0) return kManifestBadField;
    if (!IsUtf8(value.text, value.length)) return kManifestNotUtf8;
    std::string text(value.text, value.length);
    switch (key) {
    // Only the two scope words are accepted, with their exact case; another word is a fault and
    // does not fall back to either scope.
    case kProductScope:
        if (text == kScopeMachine)
            out->perUser = false;
        else if (text == kScopeUser)
            out->perUser = true;
        else
            return kManifestBadField;
        return kManifestOk;
    case kProductId:
        // The length is tested apart from IsProductId, which also refuses a long id, so that an id
        // over the bound is reported as too long and not as malformed.
        if (text.size() > kProductIdMax) return kManifestTooLong;
        if (!IsProductId(text)) return kManifestBadField;
        out->id = text;
        return kManifestOk;
    case kProductVersion:
        if (text.size() > kProductVersionMax) return kManifestTooLong;
        out->version = text;
        return kManifestOk;
    case kProductPublisher:
        if (text.size() > kProductPublisherMax) return kManifestTooLong;
        out->publisher = text;
        return kManifestOk;
    }
    return kManifestBadField;
}

// Only the user scope gets a line; for the machine scope nothing is written. An empty id, version
// or publisher is skipped because ReadProductValue refuses an empty value.
void WriteProductBlock(const Manifest &manifest, std::string *out) {
    if (manifest.perUser) *out += std::string("scope ") + kScopeUser + "\n";
    if (!manifest.id.empty()) *out += "id " + manifest.id + "\n";
    if (!manifest.version.empty()) *out += "version " + manifest.version + "\n";
    if (!manifest.publisher.empty()) *out += "publisher " + manifest.publisher + "\n";
}

// ---- Registry values ---------------------------------------------------------
// A block of its own: three lines a value, in a fixed order, outside the
// ranks. registryStage says which line of a value comes next.

enum RegistryStage : int { kRegistryStageNone = 0, kRegistryStageName, kRegistryStageData };

// Reads one line and moves *stage round the cycle none, name, data, none. The first line appends
// an entry to out->registry and the next two fill that same entry, so nothing else may append
// there in between. Once *stage is back at none the value is complete, and a new one may begin.
ManifestResult ReadRegistryLine(Span key, bool hadSpace, Span rest, int *stage, Manifest *out) {
    if (SpanIs(key, kRegistryKey)) {
        // A new value while the last one still lacks its name or data is out of order; accepting
        // it would leave an unfinished entry in the list.
        if (*stage != kRegistryStageNone) return kManifestBadOrder;
        // The type is cut off here and the rest of the line is the key path, spaces included.
        // hadSpace is reused: from here it tells whether a space followed the type, not the key.
        Span type = TakeField(&rest, &hadSpace);
        ManifestRegistryValue value;
        if (SpanIs(type, "string"))
            value.type = kRegistryString;
        else if (SpanIs(type, "expand"))
            value.type = kRegistryExpand;
        else if (SpanIs(type, "dword"))
            value.type = kRegistryDword;
        else
            return kManifestBadField;
        if (!hadSpace) return kManifestBadField;
        value.key.assign(rest.text, rest.length);
        if (rest.length > kRegistryKeyMax) return kManifestTooLong;
        // Text that is not UTF-8 is reported as a bad field here, while a name or data line
        // reports it as kManifestNotUtf8.
        if (!IsUtf8(value.key) || !IsRegistryKeyPath(value.key)) return kManifestBadField;
        out->registry.push_back(value);
        *stage = kRegistryStageName;
        return kManifestOk;
    }
    const bool name = SpanIs(key, kRegistryNameKey);
    // A name line is accepted only straight after the key line and a data line only after the
    // name, with unknown or blank lines alone between them. At stage none both are refused, which
    // also keeps back() below from being called on an empty list.
    if (*stage != (name ? kRegistryStageName : kRegistryStageData)) return kManifestBadOrder;
    if (!hadSpace || rest.length == 0) return kManifestBadField;
    if (!IsUtf8(rest.text, rest.length)) return kManifestNotUtf8;
    ManifestRegistryValue &value = out->registry.back();
    if (name) {
        if (rest.length > kRegistryNameMax) return kManifestTooLong;
        value.name.assign(rest.text, rest.length);
        *stage = kRegistryStageData;
        return kManifestOk;
    }
    if (rest.length > kRegistryDataMax) return kManifestTooLong;
    uint32_t number = 0;
    // A dword is checked as a decimal of 32 bits, but the text is what is kept, so "010" stays
    // "010" in value.data and whoever uses it has to convert it again.
    if (value.type == kRegistryDword && !ParseNumber(rest, &number)) return kManifestBadNumber;
    value.data.assign(rest.text, rest.length);
    *stage = kRegistryStageNone;
    return kManifestOk;
}

// Writes the three lines in the order ReadRegistryLine asks for. Name and data have to be
// non-empty and without line breaks for the result to be read back, and nothing here checks that.
void WriteRegistryBlock(const Manifest &manifest, std::string *out) {
    for (const ManifestRegistryValue &value : manifest.registry) {
        *out += std::string(kRegistryKey) + " " + RegistryTypeName(value.type) + " " + value.key + "\n";
        *out += std::string(kRegistryNameKey) + " " + value.name + "\n";
        *out += std::string(kRegistryDataKey) + " " + value.data + "\n";
    }
}

// ---- The pages block -----------------------------------------------------
// The licence's lines and the run label, outside the ranks: the licence's
// lines in their order, wherever they are; the label once.

struct PagesState {
    // A flag is needed because the text itself can't tell: after a first line that is empty,
    // license is still "" although the next line has to be preceded by "\n".
    bool licenseStarted = false; // a license line was read: the next one follows a "\n"
    // Kept as a running sum so that the bound is tested before each line is appended, without
    // counting the whole text again.
    uint32_t licenseShown = 0;   // LicenseShownSize of the text so far
    bool labelSeen = false;
};

ManifestResult ReadPagesLine(Span key, bool hadSpace, Span rest, PagesState *state, Manifest *out) {
    if (!IsUtf8(rest.text, rest.length)) return kManifestNotUtf8;
    if (SpanIs(key, kLicenseKey)) {
        // A bare key is an empty line: the text's own empty lines need no space.
        const uint32_t added = rest.length + (state->licenseStarted ? 2 : 0); // CR LF before it
        // Written as a subtraction so that the sum can't overflow; licenseShown never exceeds
        // kLicenseMax because each line passed this test before it was added. The lines "a", ""
        // and "b" add 1, 2 and 3, in all 6, which is what LicenseShownSize gives for "a\n\nb".
        if (added > kLicenseMax - state->licenseShown) return kManifestTooLong;
        if (state->licenseStarted) out->license += '\n';
        out->license.append(rest.text, rest.length);
        state->licenseStarted = true;
        state->licenseShown += added;
        return kManifestOk;
    }
    // Only the run label comes this far, since a licence line has returned above. A second label
    // is refused even when its text is the same.
    if (state->labelSeen) return kManifestBadOrder;
    state->labelSeen = true;
    if (!hadSpace || rest.length == 0) return kManifestBadField;
    if (rest.length > kRunLabelMax) return kManifestTooLong;
    out->runLabel.assign(rest.text, rest.length);
    return kManifestOk;
}

void WritePagesBlock(const Manifest &manifest, std::string *out) {
    const std::string &text = manifest.license;
    // The loop ends at the break, after the piece that has no "\n" behind it. "a\n" gives two
    // lines, "a" and a bare key, and ReadPagesLine joins them back to "a\n"; stopping at pos ==
    // size instead would lose the last line break.
    for (size_t pos = 0; !text.empty();) {
        const size_t end = text.find('\n', pos);
        const size_t length = (end == std::string::npos ? text.size() : end) - pos;
        *out += kLicenseKey;
        if (length > 0) *out += " " + text.substr(pos, length);
        *out += "\n";
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (!manifest.runLabel.empty()) *out += std::string(kRunLabelKey) + " " + manifest.runLabel + "\n";
}

// ---- Shortcuts ---------------------------------------------------------------
// A block of its own, outside the ranks: a "shortcut" line, its target, and
// the optional lines in their order. shortcutStage is the stage of the last
// line of the block read: kShortcutStageNone outside one, kShortcutStageLink
// when the target must come next, else the last line's own stage, which a
// later optional line must exceed.

enum ShortcutStage : int {
    // The values are compared, not only matched: the optional lines may be left out but have to
    // come in rising order. They are also the order in which WriteShortcutBlock writes.
    kShortcutStageNone = 0,
    kShortcutStageLink,
    kShortcutStageTarget,
    kShortcutStageArguments,
    kShortcutStageWorkingFolder,
    kShortcutStageIcon,
    kShortcutStageDescription,
};

// The stage of a shortcut key, kShortcutStageNone for any other key.
int ShortcutStageOf(Span key) {
    if (SpanIs(key, kShortcutKey)) return kShortcutStageLink;
    if (SpanIs(key, kShortcutTargetKey)) return kShortcutStageTarget;
    if (SpanIs(key, kShortcutArgumentsKey)) return kShortcutStageArguments;
    if (SpanIs(key, kShortcutWorkingFolderKey)) return kShortcutStageWorkingFolder;
    if (SpanIs(key, kShortcutIconKey)) return kShortcutStageIcon;
    if (SpanIs(key, kShortcutDescriptionKey)) return kShortcutStageDescription;
    return kShortcutStageNone;
}

// One line of a shortcut block (its key at `stage`); kManifestOk or the
// fault. `links` holds the links read so far, for the check across them.
ManifestResult ReadShortcutLine(int stage, bool hadSpace, Span rest, int *shortcutStage,
                                InstallPathSet *links, Manifest *out, PathFault *pathFault) {
    // A link line may come after a complete shortcut or outside a block. Any other line needs an
    // open block and a stage above the last one, and right after the link only the target will do.
    // Target then icon (2 to 5) is accepted; icon then arguments (5 to 3) is refused.
    if (stage == kShortcutStageLink) {
        if (*shortcutStage == kShortcutStageLink) return kManifestBadOrder; // the last one has no target
    } else if (*shortcutStage == kShortcutStageNone || stage <= *shortcutStage ||
               (*shortcutStage == kShortcutStageLink && stage != kShortcutStageTarget)) {
        return kManifestBadOrder;
    }
    if (!hadSpace || rest.length == 0) return kManifestBadField;
    if (!IsUtf8(rest.text, rest.length)) return kManifestNotUtf8;
    *shortcutStage = stage;
    if (stage == kShortcutStageLink) {
        ManifestShortcut shortcut;
        shortcut.link.assign(rest.text, rest.length);
        PathFault fault = kPathOk;
        const LinkFault linkFault = CheckShortcutLink(shortcut.link, &fault);
        // Links are compared as a whole, with the folder variable in front, so the same name below
        // $STARTMENU and below $DESKTOP is no duplicate. Add expects a checked path, hence the
        // test for kLinkOk first.
        if (linkFault == kLinkOk) fault = links->Add(shortcut.link, nullptr);
        // The order of these tests decides what is reported: too long first, then a path fault
        // with its reason in *pathFault, and last the faults a PathFault can't express, such as a
        // missing base or a wrong extension.
        if (linkFault == kLinkTooLong || fault == kPathTooLong) return kManifestTooLong;
        if (fault != kPathOk) {
            if (pathFault != nullptr) *pathFault = fault;
            return kManifestBadPath;
        }
        if (linkFault != kLinkOk) return kManifestBadField;
        out->shortcuts.push_back(shortcut);
        return kManifestOk;
    }
    // The entry that the link line appended. It exists because the stage test above lets no other
    // line through before a link has been read.
    ManifestShortcut &shortcut = out->shortcuts.back();
    if (stage == kShortcutStageIcon) {
        // An icon line is an index, a space and a path. The index is cut off before the length is
        // tested, so it does not count against kShortcutPathMax, and the path may have spaces of
        // its own.
        Span index = TakeField(&rest, &hadSpace);
        if (!hadSpace || rest.length == 0) return kManifestBadField;
        if (!ParseNumber(index, &shortcut.iconIndex) || shortcut.iconIndex > kShortcutIconIndexMax)
            return kManifestBadNumber;
    }
    const uint32_t bound = stage == kShortcutStageArguments     ? kShortcutArgumentsMax
                           : stage == kShortcutStageDescription ? kShortcutDescriptionMax
                                                                : kShortcutPathMax;
    if (rest.length > bound) return kManifestTooLong;
    std::string text(rest.text, rest.length);
    switch (stage) {
    case kShortcutStageTarget: shortcut.target = text; break;
    case kShortcutStageArguments: shortcut.arguments = text; break;
    case kShortcutStageWorkingFolder: shortcut.workingFolder = text; break;
    case kShortcutStageIcon: shortcut.iconPath = text; break;
    default: shortcut.description = text; break;
    }
    return kManifestOk;
}

// An optional field that is empty gets no line, as the reader refuses a key without a value. The
// icon's index is written only together with a path, so an index without a path is not kept.
void WriteShortcutBlock(const Manifest &manifest, std::string *out) {
    for (const ManifestShortcut &shortcut : manifest.shortcuts) {
        *out += std::string(kShortcutKey) + " " + shortcut.link + "\n";
        *out += std::string(kShortcutTargetKey) + " " + shortcut.target + "\n";
        if (!shortcut.arguments.empty())
            *out += std::string(kShortcutArgumentsKey) + " " + shortcut.arguments + "\n";
        if (!shortcut.workingFolder.empty())
            *out += std::string(kShortcutWorkingFolderKey) + " " + shortcut.workingFolder + "\n";
        if (!shortcut.iconPath.empty())
            *out += std::string(kShortcutIconKey) + " " + std::to_string(shortcut.iconIndex) + " " +
                    shortcut.iconPath + "\n";
        if (!shortcut.description.empty())
            *out += std::string(kShortcutDescriptionKey) + " " + shortcut.description + "\n";
    }
}

// True when `text` ends in `suffix` (lower case), ASCII letters folded.
bool EndsWithFolded(const std::string &text, const char *suffix) {
    // Only the letters of text are folded, so a suffix with a capital letter would never match a
    // letter in its place.
    const size_t n = strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

} // namespace

const char *RegistryTypeName(RegistryType type) {
    switch (type) {
    case kRegistryString: return "string";
    case kRegistryExpand: return "expand";
    case kRegistryDword: return "dword";
    }
    // Reached only with a value that is none of the enumerators. The words above have to match
    // those ReadRegistryLine accepts.
    return "string";
}

bool IsRegistryKeyPath(const std::string &key) {
    // The order matters: front() and back() may be called only once the key is known not to be
    // empty.
    if (key.empty() || key.size() > kRegistryKeyMax || key.front() == '\\' || key.back() == '\\')
        return false;
    // Two backslashes in a row would make an empty component. Together with the test of both ends,
    // every part between backslashes has at least one character.
    if (key.find("\\\\") != std::string::npos) return false;
    // The cast is needed where char is signed: a byte of a non-ASCII character, such as 0xC3,
    // would be negative there and would pass for a control character.
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// The size of the text once each "\n" is shown as CR LF, so a line break counts as two.
// ReadPagesLine keeps the same count line by line; both have to change together.
uint32_t LicenseShownSize(const std::string &license) {
    uint64_t size = license.size();
    for (char c : license) size += c == '\n';
    // The sum is made in 64 bits and clamped, so an oversized text gives the largest value and not
    // a small one that would pass a bound.
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// The label is found in steps: none without a run-after command, else the manifest's own label,
// else the program's file name taken from the command, else the title. A command of
// "$DEST\bin\Tool.exe" /x, with the quotes, gives Tool.
std::string EffectiveRunLabel(const Manifest &manifest) {
    if (!manifest.hasRunAfter) return std::string();
    if (!manifest.runLabel.empty()) return manifest.runLabel;
    const std::string &command = manifest.runAfter;
    size_t begin = command.find_first_not_of(" \t");
    if (begin == std::string::npos) return manifest.title;
    size_t end;
    // A quoted program runs to the closing quote, so its path may hold spaces; without a closing
    // quote the rest of the command is taken. An unquoted one ends at the first space or tab.
    if (command[begin] == '"') {
        ++begin;
        end = command.find('"', begin);
    } else {
        end = command.find_first_of(" \t", begin);
    }
    std::string program = command.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const size_t slash = program.find_last_of("\\/");
    if (slash != std::string::npos) program.erase(0, slash + 1);
    static const char *const kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd"};
    for (const char *extension : kProgramExtensions) {
        const size_t n = strlen(extension);
        // The size has to be greater than the extension's, so a program called just ".exe" keeps
        // its name and does not become empty. One extension at most is removed: "a.bat.exe"
        // becomes "a.bat".
        if (program.size() > n && EndsWithFolded(program, extension)) {
            program.resize(program.size() - n);
            break;
        }
    }
    // "$DEST" alone, or a folder: no name of a program.
    if (program.empty() || program == FolderVariableName(kFolderDest)) return manifest.title;
    return program;
}

bool HasShortcutExtension(const std::string &path) { return EndsWithFolded(path, kShortcutExtension); }

// Tries each base folder in turn and holds what follows it to the rule for a file's path. *base
// and *below are written only when the result is kLinkOk, while *pathFault is always set when
// given, and is other than kPathOk only if CheckInstallPath refused the part below the base.
LinkFault CheckShortcutLink(const std::string &link, PathFault *pathFault, FolderVariable *base,
                            std::string *below) {
    if (pathFault != nullptr) *pathFault = kPathOk;
    if (link.size() > kShortcutPathMax) return kLinkTooLong;
    for (FolderVariable variable : {kFolderStartMenu, kFolderDesktop}) {
        const std::string name = FolderVariableName(variable);
        // The size is tested first, so that link[name.size()] exists and at least one character
        // follows the separator. A link of "$DESKTOP\" alone therefore ends as kLinkNoBase. The
        // variable's name is compared with its case.
        if (link.size() <= name.size() + 1 || link.compare(0, name.size(), name) != 0 ||
            (link[name.size()] != '\\' && link[name.size()] != '/'))
            continue;
        const std::string rest = link.substr(name.size() + 1);
        const PathFault fault = CheckInstallPath(rest);
        if (fault != kPathOk) {
            if (pathFault != nullptr) *pathFault = fault;
            return fault == kPathTooLong ? kLinkTooLong : kLinkPath;
        }
        // CheckInstallPath has no rule for folder variables, so one further down the path is
        // looked for here; only the leading one is allowed.
        if (HasFolderVariable(rest)) return kLinkVariable;
        if (!HasShortcutExtension(rest)) return kLinkNotLnk;
        if (base != nullptr) *base = variable;
        if (below != nullptr) *below = rest;
        return kLinkOk;
    }
    return kLinkNoBase;
}

const char *LinkFaultText(LinkFault fault) {
    switch (fault) {
    case kLinkOk: return "no fault";
    case kLinkNoBase:
        return "a shortcut lies in $STARTMENU or $DESKTOP: begin it with $STARTMENU\\ or $DESKTOP\\";
    case kLinkVariable: return "a shortcut's path below $STARTMENU or $DESKTOP holds a folder variable";
    case kLinkNotLnk: return "a shortcut's name ends in .lnk";
    case kLinkPath: return "a shortcut's path is not one Windows can create";
    case kLinkTooLong: return "a shortcut's path is too long";
    }
    return "unknown fault";
}

// Reads the manifest in one pass and stops at the first fault. Each line goes to the block its key
// belongs to, and the checks that need the whole text come after the loop. *out is reset first and
// filled as lines are read, so after a fault it holds the part before it and must not be used as a
// complete manifest. line and pathFault may be null, out may not.
ManifestResult ParseManifest(const uint8_t *data, uint32_t size, Manifest *out, uint32_t *line,
                             PathFault *pathFault) {
    *out = Manifest();
    if (line != nullptr) *line = 0;
    if (pathFault != nullptr) *pathFault = kPathOk;
    InstallPathSet paths;
    if (data == nullptr || size == 0) return kManifestEmpty;
    // The whole text is searched before a line is parsed, so a NUL is reported ahead of a fault on
    // an earlier line. Its line number is 1 plus the line breaks before it.
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size));
    if (nul != nullptr) {
        uint32_t lineNumber = 1;
        for (const uint8_t *p = data; p < nul; ++p) lineNumber += (*p == '\n');
        return Fail(kManifestBadCharacter, lineNumber, line);
    }

    const char *text = reinterpret_cast<const char *>(data);
    uint32_t pos = 0;
    uint32_t lineNumber = 0;
    KeyRank lastRank = kRankNone;
    // Indexed by KeyRank, so the size follows the last enumerator; a rank added after kRankFolder
    // has to be put here too.
    bool seen[kRankFolder + 1] = {};
    bool productSeen[kProductKeyCount] = {};
    bool timeTarget = false; // the last known line was a file line
    int registryStage = kRegistryStageNone;
    PagesState pages;
    int shortcutStage = kShortcutStageNone;
    InstallPathSet links; // the shortcuts' links, checked across as files are

    while (pos < size) {
        ++lineNumber;
        const char *begin = text + pos;
        uint32_t left = size - pos;
        const char *newline = static_cast<const char *>(memchr(begin, '\n', left));
        Span rest;
        rest.text = begin;
        rest.length = newline != nullptr ? static_cast<uint32_t>(newline - begin) : left;
        // pos moves on before the "\r" is cut off, so it counts every byte of the line. "ab\r\n"
        // has length 3, moves pos by 4 and is then parsed as the two characters "ab".
        pos += rest.length + (newline != nullptr ? 1 : 0);
        // One "\r" at the end of a line is dropped, also on a last line without "\n". What the
        // search below still finds is stray, so "ab\r\r\n" is refused.
        if (rest.length > 0 && rest.text[rest.length - 1] == '\r') --rest.length;
        if (memchr(rest.text, '\r', rest.length) != nullptr) {
            return Fail(kManifestBadCharacter, lineNumber, line);
        }

        bool hadSpace = false;
        if (lineNumber == 1) {
            Span key = TakeField(&rest, &hadSpace);
            uint32_t version = 0;
            if (!SpanIs(key, GANTRY_MANIFEST_MAGIC) || !hadSpace) {
                return Fail(kManifestBadSignature, lineNumber, line);
            }
            Span versionField = TakeField(&rest, &hadSpace);
            // The version has to end the line: a space after it, even with nothing behind, makes
            // this a bad signature. A well-formed number that is not the supported version gets
            // its own fault next.
            if (hadSpace || !ParseNumber(versionField, &version)) {
                return Fail(kManifestBadSignature, lineNumber, line);
            }
            if (version != kManifestVersion) return Fail(kManifestBadVersion, lineNumber, line);
            continue;
        }
        // Blank and unknown lines change no state, so one may stand between a file line and its
        // time, or inside a registry value or a shortcut.
        if (rest.length == 0) continue; // a blank line carries nothing

        Span key = TakeField(&rest, &hadSpace);
        if (SpanIs(key, kFileTimeKey)) {
            // The file line just before, which has no time yet.
            if (!timeTarget) return Fail(kManifestBadOrder, lineNumber, line);
            // Cleared as soon as it is used, so a second time for the same file is out of order.
            // While it was true the last known line had appended a file, which is why files.back()
            // below is valid.
            timeTarget = false;
            if (!hadSpace || !ParseFileTime(rest, &out->files.back().modified))
                return Fail(kManifestBadNumber, lineNumber, line);
            continue;
        }
        const int shortcutKey = ShortcutStageOf(key);
        if (shortcutKey != kShortcutStageNone) {
            timeTarget = false;
            // A shortcut line may not split a registry value. The stage is tested here because
            // these keys are handled before the general test for registry values further down.
            if (registryStage != kRegistryStageNone) return Fail(kManifestBadOrder, lineNumber, line);
            ManifestResult result =
                ReadShortcutLine(shortcutKey, hadSpace, rest, &shortcutStage, &links, out, pathFault);
            if (result != kManifestOk) return Fail(result, lineNumber, line);
            continue;
        }
        // A shortcut's link and target stand together; any other known
        // line ends its block.
        const bool knownKey = ProductKeyOf(key) >= 0 || RankOf(key) != kRankNone ||
                              SpanIs(key, kRegistryKey) || SpanIs(key, kRegistryNameKey) ||
                              SpanIs(key, kRegistryDataKey) || SpanIs(key, kLicenseKey) ||
                              SpanIs(key, kRunLabelKey);
        if (knownKey && shortcutStage == kShortcutStageLink) return Fail(kManifestBadOrder, lineNumber, line);
        // After this the optional shortcut lines need a new link: link, target, a file line and
        // then arguments is refused, since the arguments would no longer stand with their
        // shortcut.
        if (knownKey) shortcutStage = kShortcutStageNone;
        if (SpanIs(key, kRegistryKey) || SpanIs(key, kRegistryNameKey) || SpanIs(key, kRegistryDataKey)) {
            timeTarget = false;
            ManifestResult result = ReadRegistryLine(key, hadSpace, rest, &registryStage, out);
            if (result != kManifestOk) return Fail(result, lineNumber, line);
            continue;
        }
        // A registry value's three lines stand together.
        if (registryStage != kRegistryStageNone && (ProductKeyOf(key) >= 0 || RankOf(key) != kRankNone))
            return Fail(kManifestBadOrder, lineNumber, line);
        if (SpanIs(key, kLicenseKey) || SpanIs(key, kRunLabelKey)) {
            // The test just above covers only product and ranked keys, so the pages keys need
            // their own.
            if (registryStage != kRegistryStageNone) return Fail(kManifestBadOrder, lineNumber, line);
            timeTarget = false;
            ManifestResult result = ReadPagesLine(key, hadSpace, rest, &pages, out);
            if (result != kManifestOk) return Fail(result, lineNumber, line);
            continue;
        }
        const int productKey = ProductKeyOf(key);
        if (productKey >= 0) {
            timeTarget = false; // any other known line ends the file line's reach
            if (productSeen[productKey]) return Fail(kManifestBadOrder, lineNumber, line);
            productSeen[productKey] = true;
            if (!hadSpace) return Fail(kManifestBadField, lineNumber, line);
            ManifestResult result = ReadProductValue(productKey, rest, out);
            if (result != kManifestOk) return Fail(result, lineNumber, line);
            continue;
        }
        KeyRank rank = RankOf(key);
        // Tested before timeTarget is cleared, so an unknown line does not cut a file line off
        // from its time.
        if (rank == kRankNone) continue; // unknown keys are left for later versions
        timeTarget = false;
        // Equal ranks pass from kRankVolume on, so files may follow files; a volume after a file,
        // or a second title, is out of order.
        if (rank < lastRank || (rank == lastRank && rank < kRankVolume)) {
            return Fail(kManifestBadOrder, lineNumber, line);
        }
        // A key may be reached only when every required key before it was seen.
        static const KeyRank kRequired[] = {kRankTitle, kRankDestination, kRankHeaderLength, kRankLayout};
        // Reports a gap at the line that shows it: a file line with no layout before it fails here
        // as a missing key. The optional keys are not in the list, so they may be left out.
        for (KeyRank required : kRequired) {
            if (required < rank && !seen[required]) {
                return Fail(kManifestMissingKey, lineNumber, line);
            }
        }
        lastRank = rank;
        seen[rank] = true;
        if (!hadSpace) return Fail(kManifestBadField, lineNumber, line);

        switch (rank) {
        case kRankTitle:
        case kRankDestination:
        case kRankRunAfter: {
            if (rest.length == 0) return Fail(kManifestBadField, lineNumber, line);
            uint32_t bound = rank == kRankTitle ? kManifestTitleMax : kManifestDestinationMax;
            // run-after may be longer than a path before $DEST is replaced;
            // whether the result fits is decided when it is used.
            if (rank != kRankRunAfter && rest.length > bound) {
                return Fail(kManifestTooLong, lineNumber, line);
            }
            if (!IsUtf8(rest.text, rest.length)) return Fail(kManifestNotUtf8, lineNumber, line);
            // Copied, because the span points into the caller's data and *out has to outlive it.
            std::string value(rest.text, rest.length);
            if (rank == kRankTitle) {
                out->title = value;
            } else if (rank == kRankDestination) {
                out->destination = value;
            } else {
                out->hasRunAfter = true;
                out->runAfter = value;
            }
            break;
        }
        case kRankRunAfterSilent:
            // The one value the key has; another is a fault, not a "no".
            if (!SpanIs(rest, kRunAfterSilentValue)) return Fail(kManifestBadField, lineNumber, line);
            out->runAfterSilent = true;
            break;
        case kRankHeaderLength: {
            // The number has to be the whole value; anything after a space is a malformed field,
            // not a second value to ignore.
            Span field = TakeField(&rest, &hadSpace);
            uint32_t value = 0;
            if (hadSpace) return Fail(kManifestBadField, lineNumber, line);
            if (!ParseNumber(field, &value) || value < kHeaderLengthMin || value > kHeaderLengthMax) {
                return Fail(kManifestBadNumber, lineNumber, line);
            }
            out->headerLength = value;
            break;
        }
        case kRankLayout:
            if (SpanIs(rest, "raw")) {
                out->zipLayout = false;
            } else if (SpanIs(rest, "zip")) {
                out->zipLayout = true;
            } else {
                return Fail(kManifestBadField, lineNumber, line);
            }
            break;
        case kRankVolume: {
            ManifestVolume volume;
            Span number = TakeField(&rest, &hadSpace);
            if (!hadSpace) return Fail(kManifestBadField, lineNumber, line);
            Span start = TakeField(&rest, &hadSpace);
            if (hadSpace) return Fail(kManifestBadField, lineNumber, line);
            if (!ParseNumber(number, &volume.number) || !ParseNumber(start, &volume.start)) {
                return Fail(kManifestBadNumber, lineNumber, line);
            }
            // With no volume read yet the previous number counts as 1, so the first volume line
            // has to name 2 or more. After that both number and start have to rise from line to
            // line.
            uint32_t previousNumber = out->volumes.empty() ? 1 : out->volumes.back().number;
            // Volume 2 may begin at the files base itself (volume 1 then holds
            // no installed file); each later one strictly after the one before.
            bool startsInOrder = out->volumes.empty() || volume.start > out->volumes.back().start;
            if (volume.number < kVolumeNumberMin || volume.number > kVolumeNumberMax ||
                volume.number <= previousNumber || !startsInOrder) {
                return Fail(kManifestBadNumber, lineNumber, line);
            }
            out->volumes.push_back(volume);
            break;
        }
        case kRankFile: {
            ManifestFile file;
            Span fields[4];
            // Each of the four fields has to be followed by a space; what is left is the path, so
            // a path may hold spaces. "0 120 300 0a1b2c3d my docs/a.txt" gives offset 0, stored
            // 120, size 300, the CRC and the path "my docs/a.txt".
            for (Span &field : fields) {
                field = TakeField(&rest, &hadSpace);
                if (!hadSpace) return Fail(kManifestBadField, lineNumber, line);
            }
            if (!ParseNumber(fields[0], &file.offset) || !ParseNumber(fields[1], &file.stored) ||
                !ParseNumber(fields[2], &file.size)) {
                return Fail(kManifestBadNumber, lineNumber, line);
            }
            // Added in 64 bits, as the sum of two 32-bit numbers can wrap: 4294967290 + 10 would
            // become 4. The test guarantees later code that offset + stored fits 32 bits.
            if (static_cast<uint64_t>(file.offset) + file.stored > UINT32_MAX) {
                return Fail(kManifestBadNumber, lineNumber, line);
            }
            if (!ParseCrc(fields[3], &file.crc)) return Fail(kManifestBadCrc, lineNumber, line);
            PathFault fault = CheckInstallPath(rest.text, rest.length);
            if (fault == kPathOk) {
                file.path.assign(rest.text, rest.length);
                // The path goes into the set only after it has passed CheckInstallPath, which
                // InstallPathSet::Add requires.
                fault = paths.Add(file.path, nullptr);
            }
            if (fault != kPathOk) {
                if (pathFault != nullptr) *pathFault = fault;
                return Fail(fault == kPathTooLong ? kManifestTooLong : kManifestBadPath, lineNumber, line);
            }
            out->files.push_back(file);
            timeTarget = true;
            break;
        }
        case kRankFolder: {
            PathFault fault = CheckInstallPath(rest.text, rest.length);
            // The folder bound is applied only to a path that is otherwise good, so an earlier
            // reason is not replaced by kPathTooLong.
            if (fault == kPathOk && rest.length > kManifestFolderMax) fault = kPathTooLong;
            std::string folder(rest.text, rest.length);
            // AddFolder has to come after every file, and the ranks see to that: once a folder
            // line is read, a file line is out of order, so paths already holds all the files.
            if (fault == kPathOk) fault = paths.AddFolder(folder, nullptr);
            if (fault != kPathOk) {
                if (pathFault != nullptr) *pathFault = fault;
                return Fail(fault == kPathTooLong ? kManifestTooLong : kManifestBadPath, lineNumber, line);
            }
            out->folders.push_back(folder);
            break;
        }
        case kRankNone: break;
        }
    }

    // Catches a manifest that ends too early. The test inside the loop runs only when a later
    // ranked key turns up, so a text that stops after its title gets here without a fault.
    for (KeyRank required : {kRankTitle, kRankDestination, kRankHeaderLength, kRankLayout}) {
        if (!seen[required]) return Fail(kManifestMissingKey, 0, line);
    }
    // The text ended inside a registry value, whose last entry in out->registry has no data yet.
    if (registryStage != kRegistryStageNone) return Fail(kManifestMissingKey, 0, line);
    // The label names the program run-after starts.
    if (!out->runLabel.empty() && !out->hasRunAfter) return Fail(kManifestMissingKey, 0, line);
    // The same for a shortcut whose link was the last known line and whose target never came.
    if (shortcutStage == kShortcutStageLink) return Fail(kManifestMissingKey, 0, line);
    // A version or publisher describes a registration, which needs the id.
    if (out->id.empty() && (!out->version.empty() || !out->publisher.empty()))
        return Fail(kManifestMissingKey, 0, line);
    return kManifestOk;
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
    // The result that stands when the text is too large for a 32-bit size. ParseManifest is not
    // called then, so *out is left as the caller gave it.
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

// Writes the ranked lines in the order of KeyRank and then the unranked blocks, so that
// ParseManifest accepts the order. The values are not checked: a line break inside a title or path
// would start a new line, so the caller has to make sure of them first, for single lines with
// IsSingleLine.
std::string WriteManifest(const Manifest &manifest) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out += GANTRY_MANIFEST_MAGIC " " + std::to_string(kManifestVersion) + "\n";
    out += "title " + manifest.title + "\n";
    out += "destination " + manifest.destination + "\n";
    if (manifest.hasRunAfter) out += "run-after " + manifest.runAfter + "\n";
    if (manifest.runAfterSilent) out += std::string(kRunAfterSilentKey) + " " + kRunAfterSilentValue + "\n";
    out += "header-length " + std::to_string(manifest.headerLength) + "\n";
    out += std::string("layout ") + (manifest.zipLayout ? "zip" : "raw") + "\n";
    for (const ManifestVolume &volume : manifest.volumes)
        out += "volume " + std::to_string(volume.number) + " " + std::to_string(volume.start) + "\n";
    for (const ManifestFile &file : manifest.files) {
        char crc[kCrcHexDigits + 1] = {};
        // Takes the digits from the top, by shifts of 28, 24 and so on down to 0, so leading zeros
        // are kept: 0x0a1b2c3d begins with "0" and then "a". ParseCrc needs the full width.
        for (uint32_t i = 0; i < kCrcHexDigits; ++i) crc[i] = kHex[(file.crc >> (28 - 4 * i)) & 0xF];
        out += "file " + std::to_string(file.offset) + " " + std::to_string(file.stored) + " " +
               std::to_string(file.size) + " " + crc + " " + file.path + "\n";
        // The time has to follow its own file line at once; written after the loop, it would go to
        // the last file or be refused.
        WriteFileTime(file, &out);
    }
    for (const std::string &folder : manifest.folders) out += std::string(kFolderKey) + " " + folder + "\n";
    WriteProductBlock(manifest, &out);
    WriteRegistryBlock(manifest, &out);
    WriteShortcutBlock(manifest, &out);
    WritePagesBlock(manifest, &out);
    return out;
}

bool LooksLikeManifest(const uint8_t *data, size_t size) {
    const size_t magic = sizeof(GANTRY_MANIFEST_MAGIC) - 1;
    // A size equal to the magic's is refused as well, which makes data[magic] below a valid read.
    if (size <= magic || memcmp(data, GANTRY_MANIFEST_MAGIC, magic) != 0) return false;
    char next = static_cast<char>(data[magic]);
    // The character after the magic has to end the word, so a longer word that merely begins with
    // it does not count. The version is not looked at, so a true result does not mean that
    // ParseManifest will accept the data.
    return next == ' ' || next == '\n' || next == '\r';
}

bool IsProductId(const std::string &id) {
    if (id.empty() || id.size() > kProductIdMax) return false;
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  strchr("._-{}", c) != nullptr;
        // strchr also finds the terminating zero of its list, so a NUL in the id would count as
        // allowed without the separate test.
        if (!ok || c == '\0') return false;
    }
    return true;
}

bool IsSingleLine(const std::string &text) {
    // The length 3 is needed because the list begins with a NUL: built from the literal alone, the
    // string would be empty and nothing would be found.
    return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}
