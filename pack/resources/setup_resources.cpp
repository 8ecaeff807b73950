// setup_resources.cpp: the manifest, the version information and the icon
// of a setup, written and read back (setup_resources.h).
#include "pack/resources/setup_resources.h"

#include <algorithm>
#include <cstring>

#include "format/version_description.h"
#include "pack/common/payload_format.h"

namespace pack {

namespace {

// VS_VERSIONINFO is a tree of blocks, each: wLength (the block's bytes,
// children included), wValueLength (the value's size: bytes for binary
// data, UTF-16 units with the terminator for text), wType (0 binary, 1
// text), the key in UTF-16 with its terminator, zeros to a 4-byte boundary,
// the value, zeros to a 4-byte boundary, then the children.
constexpr uint16_t kBinary = 0, kText = 1;
// VS_FIXEDFILEINFO: 13 DWORDs.
constexpr uint32_t kFixedInfoBytes = 13 * 4;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F; // VS_FFI_FILEFLAGSMASK
constexpr uint32_t kFileOs = 0x00040004;  // VOS_NT_WINDOWS32
constexpr uint32_t kFileTypeApp = 1;      // VFT_APP
// The one string table and translation: English (United States), UTF-16.
constexpr char kStringTableKey[] = "040904B0";
// The same language and code page as kStringTableKey, but the key's text puts the language first
// (0409 04B0) while this value keeps it in the low half. Change the two together.
constexpr uint32_t kTranslation = 0x04B00409; // language 0x0409 in the low word, code page 1200 above

// .ico: a 6-byte header (reserved 0, type 1, count), then 16-byte
// directory entries (width, height, colours, reserved, planes, bit count,
// bytes, file offset). RT_GROUP_ICON is the same header with 14-byte
// entries whose last field is the RT_ICON number instead of the offset.
constexpr uint32_t kIcoHeaderBytes = 6, kIcoEntryBytes = 16, kGroupEntryBytes = 14;
constexpr uint16_t kIcoType = 1;
constexpr uint32_t kBitmapInfoHeaderBytes = 40;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Takes the text as valid UTF-8: the lead byte's high bits give the number of continuation bytes,
// and each of those adds six bits. "é" is C3 A9: 0xC3 leaves 3 with one byte to come, and 3 << 6 |
// 0x29 is 0xE9.
std::u16string Utf16(const std::string &utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = static_cast<uint8_t>(utf8[i]);
        uint32_t cp = b, extra = 0;
        if (b >= 0xF0)
            cp = b & 0x07, extra = 3;
        else if (b >= 0xE0)
            cp = b & 0x0F, extra = 2;
        else if (b >= 0xC0)
            cp = b & 0x1F, extra = 1;
        ++i;
        // The second condition ends a sequence that the text cuts short, so nothing is read past
        // the last byte.
        for (uint32_t k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = cp << 6 | (utf8[i] & 0x3F);
        // Code points above the 16-bit range become a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600, whose upper ten bits (0x3D) give D83D and lower ten (0x200) give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// The way back from Utf16, for the keys and values that inspect shows.
std::string Utf8(const std::u16string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high surrogate is joined with the low one behind it, and the ++i inside the sum
        // consumes that second unit: D83D DE00 is 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
        // without its partner stays as it is and takes the three-byte form below.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Pads by the length of this vector alone. That also aligns the finished resource because Block
// starts each child at a multiple of 4 in its parent, so offsets within a child and within the
// whole tree agree modulo 4.
void Pad4(std::vector<uint8_t> *out) {
    while (out->size() % 4) out->push_back(0);
}

void PutText(std::vector<uint8_t> *out, const std::u16string &text) {
    for (char16_t c : text) Put16(out, c);
    Put16(out, 0);
}

// One block: key, value (binary bytes, or text units), children.
std::vector<uint8_t> Block(const std::string &key, uint16_t type, const std::vector<uint8_t> &value,
                           uint16_t valueLength, const std::vector<std::vector<uint8_t>> &children) {
    // The children arrive as finished bytes, so a tree is built from the leaves up. The
    // Translation block, for example, has 6 header bytes and 24 of key (11 letters and the
    // terminator), two zeros up to 32, then a 4-byte value: wLength is 36.
    std::vector<uint8_t> out;
    Put16(&out, 0); // wLength, below
    Put16(&out, valueLength);
    Put16(&out, type);
    PutText(&out, Utf16(key));
    Pad4(&out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto &child : children) {
        // The padding goes before a child rather than after it, so a child's own wLength leaves
        // out the gap that follows and the last child adds none. ReadVersion rounds up after each
        // block to step over these gaps.
        Pad4(&out);
        out.insert(out.end(), child.begin(), child.end());
    }
    // The total is known only now, so the two bytes held free at the start are filled in, low byte
    // first.
    out[0] = static_cast<uint8_t>(out.size());
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    return out;
}

// A String block; `units` is the value's field in UTF-16 units, terminator
// included (at least the text's own).
std::vector<uint8_t> StringBlock(const std::string &key, const std::string &value, size_t units) {
    std::u16string text = Utf16(value);
    // The text is never cut: a smaller request, such as the 0 most callers pass, is raised to the
    // text and its terminator. "1.2" with 0 becomes 4 units, 8 bytes.
    units = std::max(units, text.size() + 1);
    std::vector<uint8_t> bytes;
    for (char16_t c : text) Put16(&bytes, c);
    // The zeros added here are both the terminator and any spare room. wValueLength counts them
    // too, so the whole field belongs to the value.
    bytes.resize(2 * units, 0);
    return Block(key, kText, bytes, static_cast<uint16_t>(units), {});
}

void PutVersion(std::vector<uint8_t> *out, const uint16_t parts[4]) {
    Put32(out, uint32_t(parts[0]) << 16 | parts[1]);
    Put32(out, uint32_t(parts[2]) << 16 | parts[3]);
}

// Reads one block at `at` of `size` bytes: its key, value and children's span.
struct BlockView {
    std::u16string key;
    uint16_t valueLength = 0, type = 0;
    // Offsets from the start of the whole resource, not of the block, so they can be passed
    // straight back to ReadBlock as the next `at` or `limit`.
    size_t valueAt = 0, childrenAt = 0, end = 0;
};

// `limit` is the end of the enclosing block, which keeps a child from reaching beyond its parent.
// On false the view may be partly filled and must not be used.
bool ReadBlock(const std::vector<uint8_t> &data, size_t at, size_t limit, BlockView *view) {
    if (at + 6 > limit) return false;
    const size_t length = Get16(data.data() + at);
    // A length below the 6-byte header is refused, also because the callers step from one block's
    // end to the next: a length of 0 would leave them on the same block for good.
    if (length < 6 || at + length > limit) return false;
    view->valueLength = Get16(data.data() + at + 2);
    view->type = Get16(data.data() + at + 4);
    view->end = at + length;
    size_t p = at + 6;
    view->key.clear();
    for (;;) {
        // The key has no length field, so its terminator has to turn up before the block ends.
        if (p + 2 > view->end) return false;
        const char16_t c = Get16(data.data() + p);
        p += 2;
        if (c == 0) break;
        view->key += c;
    }
    p = (p + 3) & ~size_t(3);
    view->valueAt = p;
    // wValueLength counts UTF-16 units for text and bytes for binary data, so a text value of 4
    // units takes 8 bytes.
    const size_t valueBytes = view->type == kText ? 2u * view->valueLength : view->valueLength;
    if (p + valueBytes > view->end) return false;
    // A block that ends with its value has no padding inside its length, so rounding up could pass
    // its end. Held to `end`, childrenAt then equals it, and a loop over the children does not
    // run.
    view->childrenAt = std::min(view->end, (p + valueBytes + 3) & ~size_t(3));
    return true;
}

std::string BlockText(const std::vector<uint8_t> &data, const BlockView &view) {
    std::u16string text;
    for (size_t i = 0; i < view.valueLength; ++i) {
        const char16_t c = Get16(data.data() + view.valueAt + 2 * i);
        // Stops at the first zero, so the spare room behind FileDescription's text does not show
        // up in the summary.
        if (c == 0) break;
        text += c;
    }
    return Utf8(text);
}

// The summary stays untouched unless the root block has the right key and a fixed part with its
// signature. The size test comes before the signature is read, as the value could otherwise be too
// short to hold one.
void ReadVersion(const std::vector<uint8_t> &data, ResourceSummary *summary) {
    BlockView root;
    if (!ReadBlock(data, 0, data.size(), &root) || root.key != u"VS_VERSION_INFO" ||
        root.valueLength < kFixedInfoBytes || Get32(data.data() + root.valueAt) != kFixedSignature)
        return;
    // From here on the version counts as read. A malformed block further down ends the reading,
    // but the numbers and the strings gathered up to there are kept.
    summary->hasVersion = true;
    const uint8_t *fixed = data.data() + root.valueAt;
    // Offsets 0 and 4 hold the signature and the structure version. The file version follows at 8
    // and 12, the product version at 16 and 20, in the order VersionResource writes them.
    const uint32_t words[4] = {Get32(fixed + 8), Get32(fixed + 12), Get32(fixed + 16), Get32(fixed + 20)};
    for (int i = 0; i < 2; ++i) {
        summary->fileVersion[2 * i] = static_cast<uint16_t>(words[i] >> 16);
        summary->fileVersion[2 * i + 1] = static_cast<uint16_t>(words[i]);
        summary->productVersion[2 * i] = static_cast<uint16_t>(words[2 + i] >> 16);
        summary->productVersion[2 * i + 1] = static_cast<uint16_t>(words[2 + i]);
    }
    // Looks through the root's children for StringFileInfo and steps over others, such as
    // VarFileInfo. The first one found ends the search.
    for (size_t at = root.childrenAt; at < root.end;) {
        BlockView info;
        if (!ReadBlock(data, at, root.end, &info)) return;
        if (info.key == u"StringFileInfo") {
            BlockView table;
            // Reads the first table alone, whatever its language key is. A StringFileInfo without
            // children fails here, as no header fits between childrenAt and its end.
            if (!ReadBlock(data, info.childrenAt, info.end, &table)) return;
            for (size_t s = table.childrenAt; s < table.end;) {
                BlockView string;
                if (!ReadBlock(data, s, table.end, &string)) return;
                summary->strings.push_back({Utf8(string.key), BlockText(data, string)});
                // wLength leaves out the padding between strings, so the next one starts at the
                // following multiple of 4. After the last string this may pass the table's end,
                // which ends the loop as well.
                s = (string.end + 3) & ~size_t(3);
            }
            return;
        }
        at = (info.end + 3) & ~size_t(3);
    }
}

// The requestedExecutionLevel's level="..." of a manifest's text.
std::string ManifestLevel(const std::vector<uint8_t> &data) {
    // A plain text search, not an XML parser: it takes the first mention of the element's name and
    // looks for the attribute up to the next '>'.
    const std::string text(data.begin(), data.end());
    const size_t element = text.find("requestedExecutionLevel");
    if (element == std::string::npos) return "";
    const size_t close = text.find('>', element);
    // The search is case-sensitive, so the "Level" within the element's own name does not match.
    const size_t level = text.find("level=", element);
    // "level=" has 6 characters and the quote is the seventh, so level + 7 must lie within the
    // text before text[level + 6] is read. An attribute behind the '>' belongs to something else.
    if (level == std::string::npos || level > close || level + 7 > text.size()) return "";
    // The value ends at the same kind of quote that opened it, so both level="asInvoker" and
    // level='asInvoker' give asInvoker.
    const char quote = text[level + 6];
    const size_t end = text.find(quote, level + 7);
    if (end == std::string::npos || end > close) return "";
    return text.substr(level + 7, end - level - 7);
}

// A resource type can be a name instead of a number; the id counts only when there is no name.
bool IsType(const Resource &r, uint16_t type) { return r.type.name.empty() && r.type.id == type; }

Resource Numbered(uint16_t type, uint16_t id, std::vector<uint8_t> data) {
    Resource r;
    r.type.id = type;
    r.name.id = id;
    r.language = kResourceLanguage;
    r.data = std::move(data);
    return r;
}

} // namespace

// The one place that spells the levels: the manifest is written with these names and
// ParseExecutionLevel compares against them, so the two cannot drift apart. A value outside the
// enumeration falls back to asInvoker, which asks for no elevation.
const char *ExecutionLevelName(ExecutionLevel level) {
    switch (level) {
    case ExecutionLevel::kAsInvoker: return "asInvoker";
    case ExecutionLevel::kRequireAdministrator: return "requireAdministrator";
    case ExecutionLevel::kHighestAvailable: return "highestAvailable";
    }
    return "asInvoker";
}

// The match is exact, case included. *level keeps its value when the text matches none.
bool ParseExecutionLevel(const std::string &text, ExecutionLevel *level) {
    for (ExecutionLevel candidate : {ExecutionLevel::kAsInvoker, ExecutionLevel::kRequireAdministrator,
                                     ExecutionLevel::kHighestAvailable})
        if (text == ExecutionLevelName(candidate)) {
            *level = candidate;
            return true;
        }
    return false;
}

Status ParseIconFile(const std::vector<uint8_t> &data, const std::string &path,
                     std::vector<IconImage> *images) {
    images->clear();
    std::vector<IconImage> read; // handed over only whole
    auto bad = [&](const std::string &why) {
        return Fail(kExitIo, path + ": not a valid .ico file: " + why);
    };
    if (data.size() < kIcoHeaderBytes || Get16(data.data()) != 0 || Get16(data.data() + 2) != kIcoType)
        return bad("it does not start with an icon file's header (reserved 0, type 1)");
    const uint32_t count = Get16(data.data() + 4);
    if (count == 0) return bad("it holds no image");
    // The whole directory is checked before the loop reads an entry: three images need 6 + 3 * 16
    // = 54 bytes.
    if (data.size() < kIcoHeaderBytes + uint64_t(count) * kIcoEntryBytes)
        return bad("its directory of " + std::to_string(count) + " images ends past the file");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = data.data() + kIcoHeaderBytes + i * kIcoEntryBytes;
        const uint32_t size = Get32(entry + 8), offset = Get32(entry + 12);
        const std::string which = "image " + std::to_string(i + 1);
        // Subtracting after the offset is known to fit avoids offset + size, which could wrap
        // around in 32 bits: offset 0xFFFFFFF0 and size 0x20 would add up to 0x10 and seem to fit.
        if (size == 0 || offset > data.size() || data.size() - offset < size)
            return bad(which + " lies outside the file");
        IconImage image;
        image.width = entry[0] ? entry[0] : 256;
        image.height = entry[1] ? entry[1] : 256;
        image.colours = entry[2];
        image.planes = Get16(entry + 4);
        image.bitCount = Get16(entry + 6);
        image.data.assign(data.begin() + offset, data.begin() + offset + size);
        // The size is tested first in both checks, so an image of a few bytes is not read past its
        // end. A bitmap is recognised by its header's first field, which holds the header's own
        // size.
        const bool png =
            size >= sizeof kPngSignature && std::equal(kPngSignature, kPngSignature + 8, image.data.begin());
        const bool bitmap =
            size >= kBitmapInfoHeaderBytes && Get32(image.data.data()) == kBitmapInfoHeaderBytes;
        if (!png && !bitmap) return bad(which + " is neither a bitmap nor a PNG");
        read.push_back(std::move(image));
    }
    images->swap(read);
    return Ok();
}

// The level is the one part that varies, and it comes from ExecutionLevelName's fixed words, so
// nothing here needs XML escaping. ManifestLevel finds it again by the element's name and the
// quoted attribute.
std::string ApplicationManifest(ExecutionLevel level) {
    // The supportedOS ids are Windows' own, one per version: Vista, 7, 8,
    // 8.1, and 10 (which 11 shares). dpiAware true: the pages are dialogs
    // laid out in dialog units and the backdrop's title font is sized from
    // the screen's DPI, so Windows need not stretch their bitmaps.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
                       "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
                       "    <security>\r\n"
                       "      <requestedPrivileges>\r\n"
                       "        <requestedExecutionLevel level=\"") +
           ExecutionLevelName(level) +
           "\" uiAccess=\"false\"/>\r\n"
           "      </requestedPrivileges>\r\n"
           "    </security>\r\n"
           "  </trustInfo>\r\n"
           "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\r\n"
           "    <application>\r\n"
           "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\r\n"
           "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\r\n"
           "      <supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\r\n"
           "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\r\n"
           "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\r\n"
           "    </application>\r\n"
           "  </compatibility>\r\n"
           "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
           "    <windowsSettings>\r\n"
           "      <dpiAware "
           "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>\r\n"
           "    </windowsSettings>\r\n"
           "  </application>\r\n"
           "  <dependency>\r\n"
           "    <dependentAssembly>\r\n"
           "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
           "version=\"6.0.0.0\" processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" "
           "language=\"*\"/>\r\n"
           "    </dependentAssembly>\r\n"
           "  </dependency>\r\n"
           "</assembly>\r\n";
}

void VersionParts(const std::string &version, uint16_t parts[4]) {
    // The early returns below leave the remaining parts as they are, so they must be 0 beforehand.
    std::fill(parts, parts + 4, uint16_t(0));
    size_t at = 0;
    for (int part = 0; part < 4 && at < version.size(); ++part) {
        uint32_t value = 0;
        size_t digits = 0;
        // The test on `value` stops the digits once the number is too large, so it reaches 655359
        // at most and cannot overflow however long the text is.
        while (at < version.size() && version[at] >= '0' && version[at] <= '9' && value <= 65535) {
            value = value * 10 + static_cast<uint32_t>(version[at++] - '0');
            ++digits;
        }
        // A part that is missing or too large ends the reading and stays 0, and so do those after
        // it: "1.70000.3" gives 1.0.0.0.
        if (digits == 0 || value > 65535) return;
        parts[part] = static_cast<uint16_t>(value);
        // The part is stored before the separator is looked at, so "2.1 beta" keeps its 1 and
        // stops at the space.
        if (at >= version.size() || version[at] != '.') return;
        ++at;
    }
}

std::vector<uint8_t> VersionResource(const SetupIdentity &identity) {
    uint16_t parts[4];
    VersionParts(identity.version, parts);
    // The order of these writes is the structure's layout, and ReadVersion reads by fixed offsets
    // from it. The block's wValueLength is taken from kFixedInfoBytes, not from this vector, so
    // the fields must add up to 13 DWORDs.
    std::vector<uint8_t> fixed;
    Put32(&fixed, kFixedSignature);
    Put32(&fixed, kFixedStructVersion);
    PutVersion(&fixed, parts); // file version
    PutVersion(&fixed, parts); // product version
    Put32(&fixed, kFileFlagsMask);
    Put32(&fixed, 0); // flags: none
    Put32(&fixed, kFileOs);
    Put32(&fixed, kFileTypeApp);
    Put32(&fixed, 0); // subtype
    Put32(&fixed, 0); // date, high
    Put32(&fixed, 0); // date, low
    static_assert(kFixedInfoBytes == 52, "VS_FIXEDFILEINFO");

    std::vector<std::vector<uint8_t>> strings;
    // Has to stay the first string: when there is no publisher, the erase below removes the front
    // element.
    strings.push_back(StringBlock("CompanyName", identity.publisher, 0));
    // Room for the installer library's "<title> Uninstaller" (format/version_description.h).
    const size_t roomForEither = Utf16(identity.title).size() + kDescriptionExtraUnits;
    // The room is counted in UTF-16 units, not UTF-8 bytes, because that is what the field holds.
    // StringBlock still widens it if the text with its suffix needs more.
    strings.push_back(StringBlock(kDescriptionKey, identity.title + kSetupSuffix, roomForEither));
    if (!identity.version.empty()) strings.push_back(StringBlock("FileVersion", identity.version, 0));
    if (!identity.copyright.empty()) strings.push_back(StringBlock("LegalCopyright", identity.copyright, 0));
    strings.push_back(StringBlock("ProductName", identity.title, 0));
    if (!identity.version.empty()) strings.push_back(StringBlock("ProductVersion", identity.version, 0));
    if (identity.publisher.empty()) strings.erase(strings.begin());

    std::vector<uint8_t> translation;
    Put32(&translation, kTranslation);
    // Nested as the format asks: the root holds the fixed part, StringFileInfo holds the one table
    // with its strings, and VarFileInfo names that table's language and code page. The Translation
    // value is binary, so its length is in bytes.
    return Block(
        "VS_VERSION_INFO", kBinary, fixed, kFixedInfoBytes,
        {Block("StringFileInfo", kText, {}, 0, {Block(kStringTableKey, kText, {}, 0, strings)}),
         Block("VarFileInfo", kText, {}, 0,
               {Block("Translation", kBinary, translation, static_cast<uint16_t>(translation.size()), {})})});
}

std::vector<Resource> SetupResources(const std::vector<Resource> &stubResources,
                                     const SetupIdentity &identity) {
    std::vector<Resource> out;
    for (const Resource &r : stubResources) {
        // The stub's own manifest and version information go, whatever their number or language,
        // so that the setup's are the only ones left.
        if (IsType(r, kResourceManifest) || IsType(r, kResourceVersion)) continue;
        // The images go together with their groups: the new images are numbered from 1 and could
        // otherwise meet the stub's under the same numbers.
        if (!identity.icon.empty() && (IsType(r, kResourceIcon) || IsType(r, kResourceGroupIcon))) continue;
        out.push_back(r);
    }
    const std::string manifest = ApplicationManifest(identity.level);
    out.push_back(
        Numbered(kResourceManifest, kManifestId, std::vector<uint8_t>(manifest.begin(), manifest.end())));
    out.push_back(Numbered(kResourceVersion, kVersionId, VersionResource(identity)));
    if (!identity.icon.empty()) {
        // The loop fills the directory and adds the images side by side, and the finished group
        // goes in last. With three images it is 6 + 3 * 14 = 48 bytes.
        std::vector<uint8_t> group;
        Put16(&group, 0);
        Put16(&group, kIcoType);
        Put16(&group, static_cast<uint16_t>(identity.icon.size()));
        for (size_t i = 0; i < identity.icon.size(); ++i) {
            const IconImage &image = identity.icon[i];
            // 256 does not fit a byte and is stored as 0, the reverse of what ParseIconFile does.
            group.push_back(static_cast<uint8_t>(image.width == 256 ? 0 : image.width));
            group.push_back(static_cast<uint8_t>(image.height == 256 ? 0 : image.height));
            group.push_back(image.colours);
            group.push_back(0);
            Put16(&group, image.planes);
            Put16(&group, image.bitCount);
            Put32(&group, static_cast<uint32_t>(image.data.size()));
            Put16(&group, static_cast<uint16_t>(i + 1)); // the RT_ICON number
            // The number must be the one just written to the group's entry, as that is how the
            // directory finds its image.
            out.push_back(Numbered(kResourceIcon, static_cast<uint16_t>(i + 1), image.data));
        }
        static_assert(kGroupEntryBytes == 14, "GRPICONDIRENTRY");
        out.push_back(Numbered(kResourceGroupIcon, kIconGroupId, group));
    }
    return out;
}

ResourceSummary SummariseResources(const std::vector<Resource> &resources) {
    ResourceSummary summary;
    // Points into `resources`, so the first group can be read after the loop without a copy.
    const Resource *group = nullptr;
    for (const Resource &r : resources) {
        if (IsType(r, kResourceManifest) && !summary.hasManifest) {
            summary.hasManifest = true;
            summary.executionLevel = ManifestLevel(r.data);
        }
        // hasVersion is set only by a successful read, so after version information that cannot be
        // parsed the next such resource is tried. The manifest differs: the first one counts, even
        // if no level is found in it.
        if (IsType(r, kResourceVersion) && !summary.hasVersion) ReadVersion(r.data, &summary);
        if (IsType(r, kResourceGroupIcon) && !group) group = &r;
    }
    if (group && group->data.size() >= kIcoHeaderBytes) {
        const uint32_t count = Get16(group->data.data() + 4);
        // The count comes from the data, so an entry is read only if it lies wholly inside: a
        // count of 4 in 40 bytes yields two, since 6 + 2 * 14 = 34 fits and 48 does not.
        for (uint32_t i = 0; i < count && kIcoHeaderBytes + (i + 1) * kGroupEntryBytes <= group->data.size();
             ++i) {
            const uint8_t *entry = group->data.data() + kIcoHeaderBytes + i * kGroupEntryBytes;
            summary.iconSizes.push_back({entry[0] ? entry[0] : 256u, entry[1] ? entry[1] : 256u});
            // Added in step with iconSizes, so the same index in both lists means the same image.
            summary.iconBits.push_back(Get16(entry + 6));
        }
    }
    return summary;
}

} // namespace pack
