// inspect.cpp: formatting a walked payload for people and for programs.
#include "pack/read/inspect.h"

#include <cstdio>
#include <filesystem>

#include "pack/common/json_writer.h"
#include "pack/read/resource_report.h"

namespace pack {

namespace {

// The headerFlags bits the launcher acts on.
constexpr uint32_t kKnownFlags = GANTRY_FLAG_SHOW_MASK | GANTRY_FLAG_CAPTION | GANTRY_FLAG_PALETTE |
                                 GANTRY_FLAG_ZIP | GANTRY_FLAG_NO_RAMP | GANTRY_FLAG_COUNT_WRITES;

// Pads to eight lower-case digits and adds no prefix, so 255 gives "000000ff". The text report
// writes its own "0x" where it wants one, and the JSON takes the digits bare.
std::string Hex8(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Takes the three bytes in red, green, blue order: 255, 128, 0 gives "#ff8000". The buffer holds
// exactly the hash sign, six digits and the terminating zero.
std::string Colour(const uint8_t rgb[3]) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// The separator goes between bytes, never before the first or after the last. A null separator
// runs the digits together, which the JSON report uses; the text report passes a space.
std::string ExtraHex(const uint8_t extra[GANTRY_HEADER_EXTRA], const char *separator) {
    std::string out;
    for (int i = 0; i < GANTRY_HEADER_EXTRA; ++i) {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", extra[i]);
        if (i && separator) out += separator;
        out += text;
    }
    return out;
}

// For people: in double quotes as it stands, control bytes as \xNN.
std::string Quote(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        // The cast comes before the comparison because plain char may be signed. A UTF-8 byte such
        // as 0xC3 would then be negative, count as less than 0x20 and be escaped; as unsigned it
        // passes through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            // Quotes and backslashes inside the text are not escaped, so the result is for reading
            // and cannot be parsed back without ambiguity. The JSON report does not use this
            // function.
            out += c;
        }
    }
    return out + "\"";
}

// Names the slots the walker reads: it finds the first and library entries from their sizes and
// compares the archive slot with the setup file's size. The remaining slots share the default
// text, so the table loop can pass any index.
const char *SlotMeaning(int slot) {
    switch (slot) {
    case GANTRY_SIZE_FIRST_DECODED: return "first entry, decoded";
    case GANTRY_SIZE_FIRST_STORED: return "first entry, stored";
    case GANTRY_SIZE_LIBRARY_STORED: return "library entry, stored";
    case GANTRY_SIZE_ARCHIVE: return "setup file size (0: not checked)";
    default: return "for the installer library";
    }
}

// What the CRC column shows: the decoded bytes' CRC when decoded, else the
// one the entry carries.
bool EntryCrc(const EntryInfo &entry, uint32_t *crc) {
    // A decoded CRC wins because it was computed from the data itself. The two fallbacks are only
    // what the file claims, and they also serve entries whose decoding failed or was not asked
    // for.
    if (entry.verified && entry.outcome.ok()) {
        *crc = entry.outcome.decodedCrc;
        return true;
    }
    // The header's CRC is shown only for an entry without problems. The walker also records
    // problems such as a missing signature or a header that does not fit, and after those the
    // field may be unset or meaningless.
    if (entry.zip && entry.problems.empty()) {
        *crc = entry.zipCrc;
        return true;
    }
    if (entry.hasTrailerCrc) {
        *crc = entry.trailerCrc;
        return true;
    }
    // Here *crc is left as the caller set it. Both report writers start it at 0 and look at the
    // return value before they show a number.
    return false;
}

// An installed file goes by its destination in the manifest, and a first entry that was read as
// the manifest gets a fixed label. Otherwise the ZIP name is used, which stays empty for raw
// entries because they carry none.
std::string EntryName(const PayloadView &view, const EntryInfo &entry) {
    if (entry.role == EntryRole::kInstalled) return entry.destination;
    if (entry.role == EntryRole::kFirst && view.hasManifest) return "(install manifest)";
    return entry.zipName;
}

// Merges the two places where an entry can fail: the problems list and the decoder's outcome. The
// outcome's message goes in front, since a failed decode is usually the first thing to know. Both
// reports and the problem count go through here, so they agree on what counts as a failure.
std::vector<std::string> EntryFailures(const EntryInfo &entry) {
    std::vector<std::string> failures = entry.problems;
    if (entry.verified && !entry.outcome.ok()) failures.insert(failures.begin(), entry.outcome.message);
    return failures;
}

// Counts the payload's own problems plus each entry's failures, which is the number of lines the
// text report marks with "!". Notes are not counted.
size_t CountProblems(const PayloadView &view) {
    size_t count = view.problems.size();
    for (const EntryInfo &entry : view.entries) count += EntryFailures(entry).size();
    return count;
}

// The certificate table of a signed setup, one line; empty when unsigned.
// The setup file's size shown above it is the size as built.
std::string SignatureLine(const SignatureInfo &signature) {
    // The empty string lets the caller append the result without a test of its own, and no blank
    // line appears for an unsigned setup.
    if (!signature.present) return "";
    std::string out = "certificate table: " + std::to_string(signature.tableSize) + " bytes at " +
                      std::to_string(signature.tableOffset);
    // The padding and the record count are given only when the table lies behind the built setup.
    // For example, a build of 120004 bytes with a table at 120008 reads "behind the setup as built
    // (4 bytes of zero padding)", followed by the number of certificate records.
    if (signature.followsBuild) {
        out += " behind the setup as built (" + std::to_string(signature.padding) + " bytes of " +
               (signature.paddingZero ? "zero " : "non-zero ") + "padding), " +
               std::to_string(signature.certificates) + " certificate record(s)" +
               (signature.recordsFillTable ? "" : " not filling it");
    } else {
        out += ", not behind the setup as built";
    }
    // The checksum stored in the PE header is compared with the one summed from the file, and the
    // computed value is printed only when the two differ.
    out +=
        "; PE checksum " + Hex8(signature.storedChecksum) +
        (signature.checksumMatches() ? " matches" : ", the file sums to " + Hex8(signature.computedChecksum));
    return out + "\n";
}

void SignatureJson(const SignatureInfo &signature, JsonWriter *json) {
    // The caller has already written the key, so exactly one value must follow on each path: null
    // here, or the object below. Returning without writing anything would leave the JSON
    // malformed.
    if (!signature.present) {
        json->Null();
        return;
    }
    // Unlike the text line, the object has the same keys whether or not the table follows the
    // build, so a reader must look at followsBuild before it gives the padding fields a meaning.
    json->BeginObject();
    json->NumberField("offset", signature.tableOffset);
    json->NumberField("size", signature.tableSize);
    json->NumberField("builtLength", signature.builtLength);
    json->BoolField("followsBuild", signature.followsBuild);
    json->NumberField("padding", signature.padding);
    json->BoolField("paddingZero", signature.paddingZero);
    json->NumberField("certificates", signature.certificates);
    json->BoolField("recordsFillTable", signature.recordsFillTable);
    json->NumberField("checksum", signature.storedChecksum);
    json->NumberField("computedChecksum", signature.computedChecksum);
    json->BoolField("checksumMatches", signature.checksumMatches());
    json->EndObject();
}

} // namespace

// The show mode and the layout are stated for every value, because a clear ZIP bit means raw and
// not "unknown". The other bits appear only when set. Show mode 1 with the caption and ZIP bits
// gives "show=1 (banner), caption, zip layout".
std::string DescribeFlags(uint32_t flags) {
    uint32_t show = flags & GANTRY_FLAG_SHOW_MASK;
    std::string out = "show=" + std::to_string(show) + " (" + ShowModeName(show) + ")";
    if (flags & GANTRY_FLAG_CAPTION) out += ", caption";
    if (flags & GANTRY_FLAG_PALETTE) out += ", palette";
    out += (flags & GANTRY_FLAG_ZIP) ? ", zip layout" : ", raw layout";
    if (flags & GANTRY_FLAG_NO_RAMP) out += ", no-ramp";
    if (flags & GANTRY_FLAG_COUNT_WRITES) out += ", count-writes";
    // Bits outside kKnownFlags are collected into one hex value. A flag added to the launcher
    // needs both a place in that constant and a line here, or it will be listed as "other" or not
    // at all.
    if (flags & ~kKnownFlags) out += ", other=0x" + Hex8(flags & ~kKnownFlags);
    return out;
}

// The walk may stop early, so each section is guarded by the view field that says it was filled:
// resourcesRead, headerRead, hasManifest, or a non-empty list. A view that holds nothing but one
// problem still gives a complete report with a result line.
std::string FormatInspectText(const PayloadView &view) {
    std::string out;
    char line[512];
    const ArchiveSet &archive = view.archive;
    // The size shown is that of volume 1 in the view, which for a signed setup is the length as
    // built and not the length on disk. The test for an empty list keeps volumes[0] from being
    // read when no volume was opened.
    std::snprintf(line, sizeof line, "%s: %llu bytes", view.path.c_str(),
                  static_cast<unsigned long long>(archive.volumes.empty() ? 0 : archive.volumes[0].size));
    out += line;
    if (view.signature.followsBuild) out += " as built, signed after";
    if (archive.volumes.size() > 1)
        out += ", " + std::to_string(archive.volumes.size()) + " volumes of " +
               std::to_string(archive.total) + " bytes in all";
    out += "\n";
    out += SignatureLine(view.signature);
    if (archive.volumes.size() > 1) {
        // Volumes are numbered from 1 while the vector counts from 0. The start is the volume's
        // position in the joined archive, so it can be compared directly with the entry offsets
        // listed further down.
        for (size_t k = 0; k < archive.volumes.size(); ++k) {
            const VolumeFile &volume = archive.volumes[k];
            std::snprintf(line, sizeof line, "  volume %-2zu %-24s at %10llu  %10llu bytes\n", k + 1,
                          volume.path.c_str(), static_cast<unsigned long long>(volume.start),
                          static_cast<unsigned long long>(volume.size));
            out += line;
        }
    }
    // A nonzero base is also shown when the header could not be read, because it tells where the
    // walk looked. A base of 0 without a header is left out, since it may only mean that no base
    // was found.
    if (view.headerRead || view.payloadBase) {
        out +=
            "payload base " + std::to_string(view.payloadBase) +
            (view.baseFromRecord ? " (from the stub's payload-offset record)\n" : " (given with --offset)\n");
    }
    if (view.resourcesRead) out += ResourceText(view.resources);
    if (view.headerRead) {
        const HeaderFields &h = view.header;
        out += "payload header, " + std::to_string(view.headerLength) + " bytes:\n";
        if (h.namesLibrary) {
            // The stored length includes the terminating zero that libraryName leaves out: a name
            // of 7 characters is reported as 8.
            out += "  nameLength     " + std::to_string(h.libraryName.size() + 1) + "\n";
            out += "  libraryName    " + Quote(h.libraryName) + " (an installed library)\n";
            out += "  librarySize    " + std::to_string(h.librarySize) + "\n";
        } else {
            out += "  nameLength     0 (the library is in the payload)\n";
        }
        out += "  headerFlags    0x" + Hex8(h.headerFlags) + ": " + DescribeFlags(h.headerFlags) + "\n";
        uint8_t from[3], to[3];
        // The ramp is stored as a start colour and a change per channel. RampEnds turns that into
        // the two end colours, so the line shows the stored numbers and also the colours they lead
        // to.
        RampEnds(h.colourRamp, from, to);
        std::snprintf(line, sizeof line, "  colourRamp     start %d,%d,%d delta %d,%d,%d (%s to %s)\n",
                      h.colourRamp[0], h.colourRamp[1], h.colourRamp[2], h.colourRamp[3], h.colourRamp[4],
                      h.colourRamp[5], Colour(from).c_str(), Colour(to).c_str());
        out += line;
        out += "  headerExtra    " + ExtraHex(h.headerExtra, " ") + "\n";
        for (int slot = 0; slot < GANTRY_SIZE_SLOTS; ++slot) {
            // The extra space after a one-digit index keeps the value column straight from slot 9
            // to slot 10.
            std::snprintf(line, sizeof line, "  sizeTable[%d]%s %10u  %s\n", slot, slot < 10 ? " " : "",
                          h.sizeTable[slot], SlotMeaning(slot));
            out += line;
        }
    }
    if (view.hasManifest) {
        const Manifest &m = view.manifest;
        out += "install manifest: title " + Quote(m.title) + ", destination " + Quote(m.destination);
        if (m.hasRunAfter) out += ", run-after " + Quote(m.runAfter);
        if (m.runAfterSilent) out += " (silent runs too)";
        out += ", " + std::to_string(m.files.size()) + " files, files base " +
               std::to_string(view.filesBase) + "\n";
        // The folder list is printed from the manifest alone: the walker makes entries from the
        // manifest's files, so a folder has no offset or size in the table below.
        for (const std::string &folder : m.folders) out += "  folder " + folder + " (created at install)\n";
        out += std::string("product: scope ") + (m.perUser ? kScopeUser : kScopeMachine);
        if (!m.id.empty())
            out +=
                ", id " + Quote(m.id) + ", version " + Quote(m.version) + ", publisher " + Quote(m.publisher);
        out += "\n";
        for (const ManifestRegistryValue &value : m.registry)
            out += std::string("  registry ") + RegistryTypeName(value.type) + " " + Quote(value.key) + " " +
                   Quote(value.name) + " = " + Quote(value.data) + "\n";
        // Arguments, working folder, icon and description are optional, and an empty string means
        // absent. The icon index is printed only together with an icon path, because it has no
        // meaning without one.
        for (const ManifestShortcut &shortcut : m.shortcuts) {
            out += "  shortcut " + Quote(shortcut.link) + " -> " + Quote(shortcut.target);
            if (!shortcut.arguments.empty()) out += ", arguments " + Quote(shortcut.arguments);
            if (!shortcut.workingFolder.empty()) out += ", working folder " + Quote(shortcut.workingFolder);
            if (!shortcut.iconPath.empty())
                out += ", icon " + Quote(shortcut.iconPath) + " #" + std::to_string(shortcut.iconIndex);
            if (!shortcut.description.empty()) out += ", description " + Quote(shortcut.description);
            out += "\n";
        }
        out += "pages: licence ";
        // The size is that of the licence as displayed, as LicenseShownSize counts it, so it need
        // not equal the length of the text held in the manifest.
        out += m.license.empty() ? std::string("none")
                                 : std::to_string(LicenseShownSize(m.license)) + " bytes shown";
        if (m.hasRunAfter) {
            // EffectiveRunLabel supplies the text even when the manifest gives no label. The
            // remark added below tells the reader that this label was derived and not written by
            // whoever made the package.
            out += ", finish page \"Run " + EffectiveRunLabel(m) + "\"";
            if (m.runLabel.empty()) out += " (from the run-after command)";
        }
        out += "\n";
    }
    if (!view.entries.empty()) {
        out += "entries:\n";
        // The column widths here must match those of the row format further down. Numbers are
        // right-aligned and text is left-aligned, and the name comes last because its length
        // varies.
        std::snprintf(line, sizeof line, "  %3s %-7s %10s %3s %10s %10s %8s %-6s %s\n", "#", "role", "offset",
                      "vol", "stored", "decoded", "crc32", "result", "name");
        out += line;
        for (const EntryInfo &entry : view.entries) {
            uint32_t crc = 0;
            std::string crcText = EntryCrc(entry, &crc) ? Hex8(crc) : "-";
            // Prefers the size that decoding measured, then the size the manifest promises, then
            // "-". An entry that was not decoded can therefore show a size here while its result
            // column still shows "-".
            std::string decoded = entry.verified && entry.outcome.ok()
                                      ? std::to_string(entry.outcome.decodedSize)
                                  : entry.hasExpected ? std::to_string(entry.expectedSize)
                                                      : "-";
            // A failure is tested first, so an entry with recorded problems reads FAILED even if
            // it was never decoded. A plain "-" means nothing wrong was found but the data was not
            // decoded.
            const char *result = !entry.ok() ? "FAILED" : entry.verified ? "ok" : "-";
            std::snprintf(line, sizeof line, "  %3d %-7s %10llu %3d %10u %10s %8s %-6s %s\n", entry.number,
                          RoleName(entry.role), static_cast<unsigned long long>(entry.position), entry.volume,
                          entry.stored, decoded.c_str(), crcText.c_str(), result,
                          EntryName(view, entry).c_str());
            out += line;
            for (const std::string &failure : EntryFailures(entry)) out += "      ! " + failure + "\n";
            for (const std::string &note : entry.notes) out += "      note: " + note + "\n";
        }
    }
    for (const std::string &problem : view.problems) out += "! " + problem + "\n";
    for (const std::string &note : view.notes) out += "note: " + note + "\n";
    // PayloadOk also fails when no header was read, which need not come with a recorded problem.
    // The count is then raised to 1, so that the report never says "FAILED, 0 problem(s)".
    size_t problems = CountProblems(view);
    if (PayloadOk(view))
        out += "result: ok, every entry decodes and verifies\n";
    else
        out += "result: FAILED, " + std::to_string(problems ? problems : 1) + " problem(s)\n";
    return out;
}

// Writes the sections in a fixed order. The top-level keys are present in every report, and a
// section that was not read becomes null or an empty array, so a reader can tell "not there" from
// "key unknown". Changes to the keys are bound by the version rule at kInspectJsonSchema.
std::string FormatInspectJson(const PayloadView &view) {
    JsonWriter json;
    json.BeginObject();
    // First, so that a reader can tell the layout before it reads further.
    json.StringField("schema", kInspectJsonSchema);
    json.StringField("file", view.path);
    json.BoolField("ok", PayloadOk(view));
    json.Key("volumes");
    json.BeginArray();
    for (size_t k = 0; k < view.archive.volumes.size(); ++k) {
        const VolumeFile &volume = view.archive.volumes[k];
        json.BeginObject();
        json.NumberField("number", k + 1);
        // Beside the setup: the file's name alone.
        json.StringField("path", std::filesystem::path(volume.path).filename().string());
        json.NumberField("start", volume.start);
        json.NumberField("size", volume.size);
        json.EndObject();
    }
    json.EndArray();
    json.Key("signature");
    SignatureJson(view.signature, &json);
    json.NumberField("payloadBase", view.payloadBase);
    json.StringField("payloadBaseFrom", view.baseFromRecord ? "record" : "option");
    json.Key("resources");
    if (view.resourcesRead)
        ResourceJson(view.resources, &json);
    else
        json.Null();
    json.Key("header");
    if (!view.headerRead) {
        json.Null();
    } else {
        const HeaderFields &h = view.header;
        json.BeginObject();
        json.NumberField("length", view.headerLength);
        // The terminating zero is counted here as in the text report. A length of 0 says the
        // library travels in the payload, and libraryName and librarySize are then null.
        json.NumberField("nameLength", h.namesLibrary ? h.libraryName.size() + 1 : 0);
        json.StringOrNull("libraryName", h.namesLibrary, h.libraryName);
        json.NumberOrNull("librarySize", h.namesLibrary, h.librarySize);
        json.NumberField("headerFlags", h.headerFlags);
        json.Key("flags");
        json.BeginObject();
        json.NumberField("show", h.headerFlags & GANTRY_FLAG_SHOW_MASK);
        json.StringField("showName", ShowModeName(h.headerFlags));
        json.BoolField("caption", h.headerFlags & GANTRY_FLAG_CAPTION);
        json.BoolField("palette", h.headerFlags & GANTRY_FLAG_PALETTE);
        json.StringField("layout", (h.headerFlags & GANTRY_FLAG_ZIP) ? "zip" : "raw");
        json.BoolField("noRamp", h.headerFlags & GANTRY_FLAG_NO_RAMP);
        json.BoolField("countWrites", h.headerFlags & GANTRY_FLAG_COUNT_WRITES);
        // Zero when each set bit is one the launcher acts on. The raw headerFlags number above
        // keeps the whole value, so nothing is lost by splitting it into named fields.
        json.NumberField("other", h.headerFlags & ~kKnownFlags);
        json.EndObject();
        json.Key("colourRamp");
        json.BeginObject();
        json.Key("start");
        json.BeginArray();
        // Elements 0 to 2 are the start colour and 3 to 5 the change per channel. They are written
        // as signed numbers because a channel that fades downwards has a negative delta.
        for (int k = 0; k < 3; ++k) json.Signed(h.colourRamp[k]);
        json.EndArray();
        json.Key("delta");
        json.BeginArray();
        for (int k = 3; k < 6; ++k) json.Signed(h.colourRamp[k]);
        json.EndArray();
        uint8_t from[3], to[3];
        RampEnds(h.colourRamp, from, to);
        json.StringField("from", Colour(from));
        json.StringField("to", Colour(to));
        json.EndObject();
        json.StringField("headerExtra", ExtraHex(h.headerExtra, nullptr));
        json.Key("sizeTable");
        json.BeginArray();
        for (uint32_t value : h.sizeTable) json.Number(value);
        json.EndArray();
        json.EndObject();
    }
    json.Key("manifest");
    if (!view.hasManifest) {
        json.Null();
    } else {
        const Manifest &m = view.manifest;
        json.BeginObject();
        json.StringField("title", m.title);
        json.StringField("destination", m.destination);
        json.StringOrNull("runAfter", m.hasRunAfter, m.runAfter);
        json.BoolField("runAfterSilent", m.runAfterSilent);
        json.StringField("scope", m.perUser ? kScopeUser : kScopeMachine);
        json.StringOrNull("id", !m.id.empty(), m.id); // null: no registration, no uninstaller
        json.StringField("version", m.version);
        json.StringField("publisher", m.publisher);
        // As shown, CR LF line ends; 0: no licence page.
        json.NumberField("licenseBytes", LicenseShownSize(m.license));
        // The finish page's "Run <label>"; null without run-after.
        json.StringOrNull("runLabel", m.hasRunAfter, EffectiveRunLabel(m));
        json.BoolField("runLabelGiven", !m.runLabel.empty());
        json.NumberField("headerLength", m.headerLength);
        json.StringField("layout", m.zipLayout ? "zip" : "raw");
        json.NumberField("filesBase", view.filesBase);
        json.Key("volumes");
        // These are the volumes as the manifest lists them, beginning with the second one, and
        // their starts are relative to filesBase. The top-level "volumes" array holds the files
        // found on disk with absolute starts. Add filesBase to a start here before comparing the
        // two.
        json.BeginArray();
        for (const ManifestVolume &volume : m.volumes) {
            json.BeginObject();
            json.NumberField("number", volume.number);
            json.NumberField("start", volume.start);
            json.EndObject();
        }
        json.EndArray();
        // Only the number of files is given here. The files themselves appear under "entries" with
        // the role "file", where their destination, expected size and expected CRC are written.
        json.NumberField("files", m.files.size());
        json.StringArrayField("folders", m.folders);
        json.Key("registry");
        json.BeginArray();
        for (const ManifestRegistryValue &value : m.registry) {
            json.BeginObject();
            json.StringField("type", RegistryTypeName(value.type));
            json.StringField("key", value.key);
            json.StringField("name", value.name);
            json.StringField("data", value.data);
            json.EndObject();
        }
        json.EndArray();
        json.Key("shortcuts"); // an absent text is ""
        json.BeginArray();
        for (const ManifestShortcut &shortcut : m.shortcuts) {
            json.BeginObject();
            json.StringField("link", shortcut.link);
            json.StringField("target", shortcut.target);
            json.StringField("arguments", shortcut.arguments);
            json.StringField("workingFolder", shortcut.workingFolder);
            json.StringField("icon", shortcut.iconPath);
            json.NumberField("iconIndex", shortcut.iconIndex);
            json.StringField("description", shortcut.description);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.Key("entries");
    json.BeginArray();
    for (const EntryInfo &entry : view.entries) {
        json.BeginObject();
        json.NumberField("number", static_cast<uint64_t>(entry.number));
        json.StringField("role", RoleName(entry.role));
        json.NumberField("offset", entry.position);
        json.NumberField("volume", static_cast<uint64_t>(entry.volume));
        json.NumberField("stored", entry.stored);
        json.NumberField("dataOffset", entry.dataPosition);
        json.NumberField("dataSize", entry.dataSize);
        // Only a measured size is written here. The text report falls back to the manifest's size
        // in its one column, but JSON has expectedSize for that, so null plainly means that there
        // was no successful decode.
        json.NumberOrNull("decoded", entry.verified && entry.outcome.ok(), entry.outcome.decodedSize);
        // The start value matters: Hex8(crc) below is evaluated even when EntryCrc returned false
        // and left the variable alone.
        uint32_t crc = 0;
        const bool hasCrc = EntryCrc(entry, &crc);
        json.StringOrNull("crc32", hasCrc, Hex8(crc));
        json.StringOrNull("name", entry.zip, entry.zipName);
        json.StringOrNull("destination", entry.role == EntryRole::kInstalled, entry.destination);
        // These two keys are left out, not set to null, for entries without an entry in the
        // manifest, so a reader must test for their presence.
        if (entry.hasExpected) {
            json.NumberField("expectedSize", entry.expectedSize);
            json.StringField("expectedCrc32", Hex8(entry.expectedCrc));
        }
        json.BoolField("verified", entry.verified);
        json.BoolField("ok", entry.ok());
        // Uses the merged list, so a decoder's message appears among the problems here although
        // the entry keeps it in its outcome.
        json.StringArrayField("problems", EntryFailures(entry));
        json.StringArrayField("notes", entry.notes);
        json.EndObject();
    }
    json.EndArray();
    json.StringArrayField("problems", view.problems);
    json.StringArrayField("notes", view.notes);
    json.EndObject();
    std::string text = json.TakeText(); // moved, not copied: a report may run to many megabytes
    text += '\n';
    return text;
}

} // namespace pack
