// manifest.cpp: writing and reading the install manifest.
#include "manifest.h"

#include <cstdio>
#include <cstring>

namespace pack {

namespace {

// The lines in their required order; unknown keys may stand anywhere after
// the first line.
enum Rank { kRankTitle, kRankDestination, kRankRunAfter, kRankRunAfterSilent, kRankHeaderLength,
            kRankLayout, kRankVolume, kRankFile };

// Reads digits only, so a sign, a space or an empty text is refused, and *value is written only on
// success. Leading zeros count towards the ten characters: "0000000007" is 7, while one more zero
// is refused.
bool ParseNumber(const std::string &text, uint32_t *value) {
    if (text.empty() || text.size() > 10) return false; // 4294967295 has 10 digits
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits reach at most 9999999999, which fits in 64 bits, so one check after the loop is
    // enough. "4294967296" passes the length test and stops here; the cast would have made it 0.
    if (v > 0xFFFFFFFFu) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Takes exactly what "%08x" in WriteManifest gives: eight digits, lowercase. Eight digits of four
// bits fill the 32 bits, so the shift below drops nothing that was read.
bool ParseCrc(const std::string &text, uint32_t *value) {
    if (text.size() != 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        v = v << 4 | static_cast<uint32_t>(digit);
    }
    *value = v;
    return true;
}

// Splits off the first field (up to a single space); the rest stays in *line.
bool TakeField(std::string *line, std::string *field) {
    // Without a space both strings stay as they were, which lets the parser treat the whole line
    // as a key. Two spaces in a row give an empty next field, and ParseNumber or ParseCrc then
    // refuses it.
    size_t space = line->find(' ');
    if (space == std::string::npos) return false;
    *field = line->substr(0, space);
    line->erase(0, space + 1);
    return true;
}

// The result is false in every case, so a parser step can set the message and leave in one return
// statement.
bool Fail(std::string *error, size_t lineNumber, const std::string &what) {
    *error = "manifest line " + std::to_string(lineNumber) + ": " + what;
    return false;
}

} // namespace

// Writes the lines in the order of Rank, which ParseManifest insists on. Nothing is checked here:
// a line feed inside a title or path would start a new line, so the fields must have passed
// IsSingleLine and CheckManifestPath before.
std::string WriteManifest(const Manifest &manifest) {
    std::string out;
    out += std::string(kManifestMagic) + " " + std::to_string(kManifestVersion) + "\n";
    out += "title " + manifest.title + "\n";
    out += "destination " + manifest.destination + "\n";
    if (manifest.hasRunAfter) out += "run-after " + manifest.runAfter + "\n";
    if (manifest.runAfterSilent) out += "run-after-silent 1\n";
    out += "header-length " + std::to_string(manifest.headerLength) + "\n";
    out += std::string("layout ") + (manifest.zip ? "zip" : "raw") + "\n";
    for (const ManifestVolume &volume : manifest.volumes)
        out += "volume " + std::to_string(volume.number) + " " + std::to_string(volume.start) + "\n";
    for (const ManifestFile &file : manifest.files) {
        // Eight digits and the closing NUL; a smaller CRC is padded with zeros, as ParseCrc needs
        // all eight.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", file.crc);
        out += "file " + std::to_string(file.offset) + " " + std::to_string(file.stored) + " " +
               std::to_string(file.size) + " " + crc + " " + file.destination + "\n";
    }
    return out;
}

bool LooksLikeManifest(const uint8_t *data, size_t size) {
    size_t magic = std::strlen(kManifestMagic);
    // Refusing a size equal to the magic's length also guarantees that data[magic] below exists.
    if (size <= magic || std::memcmp(data, kManifestMagic, magic) != 0) return false;
    char next = static_cast<char>(data[magic]);
    return next == ' ' || next == '\n' || next == '\r';
}

bool IsSingleLine(const std::string &text) {
    // The length is given because the literal starts with a NUL; without it the string would be
    // empty and nothing would ever be found.
    return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}

// The first rule broken gives the reason. The empty test comes first because the later ones read
// path[0]. A colon in second place is enough to refuse, so "C:a.txt" is refused as well as
// "C:\a.txt".
bool CheckManifestPath(const std::string &path, std::string *reason) {
    reason->clear();
    if (path.empty()) *reason = "the path is empty";
    else if (!IsSingleLine(path)) *reason = "the path holds a NUL, CR or LF";
    else if (path[0] == '\\' || path[0] == '/') *reason = "the path is absolute";
    else if (path.size() >= 2 && path[1] == ':') *reason = "the path names a drive";
    else {
        size_t begin = 0;
        // Compares whole components, so "..a" passes. For "a\..", the first round takes "a" (0 to
        // 1), the second begins at 2, ends at 4 and finds "..". With the last component, begin
        // becomes size + 1 and the loop ends.
        while (begin <= path.size()) {
            size_t end = path.find_first_of("\\/", begin);
            if (end == std::string::npos) end = path.size();
            if (path.compare(begin, end - begin, "..") == 0) {
                *reason = "the path has a \"..\" component";
                break;
            }
            begin = end + 1;
        }
    }
    return reason->empty();
}

// Goes through the text once, line by line, filling *manifest as it goes. After a failure
// *manifest holds the lines read up to then, so it is only to be used when the result is true.
bool ParseManifest(const std::string &text, Manifest *manifest, std::string *error) {
    *manifest = Manifest();
    error->clear();
    // Looked for in the whole text at once, since title, destination and run-after are stored
    // below without a check of their own.
    if (text.find('\0') != std::string::npos) return Fail(error, 1, "the text holds a NUL byte");
    bool seen[kRankFile + 1] = {};
    // Below kRankTitle (0), so the first known key passes the order test whatever it is.
    int lastRank = -1;
    size_t lineNumber = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A manifest cut off inside a path would otherwise yield a shorter path that looks
        // complete.
        if (end == std::string::npos)
            return Fail(error, lineNumber + 1, "the last line does not end with a line feed");
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Only one CR is dropped; a second one before the line feed is caught as stray by the next
        // test.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\r') != std::string::npos) return Fail(error, lineNumber, "a stray CR");

        if (lineNumber == 1) {
            std::string rest = line, key;
            uint32_t version;
            if (!TakeField(&rest, &key) || key != kManifestMagic || !ParseNumber(rest, &version))
                return Fail(error, 1, "not a \"gantry-manifest <version>\" line");
            if (version != kManifestVersion)
                return Fail(error, 1, "manifest version " + rest + " is not understood (only 1)");
            continue;
        }
        std::string rest = line, key;
        // A line without a space is a key with an empty value, so "title" and "title " both give
        // an empty title. An empty line becomes an empty key and is skipped like an unknown one.
        if (!TakeField(&rest, &key)) {
            key = rest;
            rest.clear();
        }
        int rank;
        if (key == "title") rank = kRankTitle;
        else if (key == "destination") rank = kRankDestination;
        else if (key == "run-after") rank = kRankRunAfter;
        else if (key == "run-after-silent") rank = kRankRunAfterSilent;
        else if (key == "header-length") rank = kRankHeaderLength;
        else if (key == "layout") rank = kRankLayout;
        else if (key == "volume") rank = kRankVolume;
        else if (key == "file") rank = kRankFile;
        else continue; // unknown keys are for later versions
        // Equal ranks pass here, which lets volume and file lines follow one another; the other
        // keys need the test for repetition below. A volume line (6) after a file line (7) is
        // refused.
        if (rank < lastRank) return Fail(error, lineNumber, "\"" + key + "\" is out of order");
        bool repeatable = rank == kRankVolume || rank == kRankFile;
        if (seen[rank] && !repeatable) return Fail(error, lineNumber, "\"" + key + "\" repeated");
        seen[rank] = true;
        lastRank = rank;

        switch (rank) {
        case kRankTitle: manifest->title = rest; break;
        case kRankDestination: manifest->destination = rest; break;
        case kRankRunAfter:
            manifest->hasRunAfter = true;
            manifest->runAfter = rest;
            break;
        case kRankRunAfterSilent:
            if (rest != "1") return Fail(error, lineNumber, "run-after-silent is not 1");
            manifest->runAfterSilent = true;
            break;
        case kRankHeaderLength:
            if (!ParseNumber(rest, &manifest->headerLength))
                return Fail(error, lineNumber, "header-length is not a number");
            break;
        case kRankLayout:
            if (rest == "raw") manifest->zip = false;
            else if (rest == "zip") manifest->zip = true;
            else return Fail(error, lineNumber, "layout is neither raw nor zip");
            break;
        case kRankVolume: {
            std::string number;
            ManifestVolume volume;
            // What is left after the number must be the start alone: a further field would bring a
            // space into it, which ParseNumber refuses.
            if (!TakeField(&rest, &number) || !ParseNumber(number, &volume.number) ||
                !ParseNumber(rest, &volume.start))
                return Fail(error, lineNumber, "not \"volume <k> <start>\"");
            // Volume 1 has no line, so with none read yet the number due is 2, and with one read
            // it is 3.
            uint32_t expected = static_cast<uint32_t>(manifest->volumes.size()) + 2;
            if (volume.number != expected)
                return Fail(error, lineNumber, "volume " + number + " where " +
                                                   std::to_string(expected) + " was due");
            if (!manifest->volumes.empty() && volume.start <= manifest->volumes.back().start)
                return Fail(error, lineNumber, "volume starts do not increase");
            manifest->volumes.push_back(volume);
            break;
        }
        case kRankFile: {
            std::string offset, stored, size, crc;
            ManifestFile file;
            // The order of these calls is the order of the fields, since && goes from left to
            // right. Four fields are taken off and the rest is the path, spaces included: "file 0
            // 10 20 0000abcd docs\read me.txt" leaves "docs\read me.txt".
            if (!TakeField(&rest, &offset) || !TakeField(&rest, &stored) ||
                !TakeField(&rest, &size) || !TakeField(&rest, &crc) ||
                !ParseNumber(offset, &file.offset) || !ParseNumber(stored, &file.stored) ||
                !ParseNumber(size, &file.size) || !ParseCrc(crc, &file.crc))
                return Fail(error, lineNumber,
                            "not \"file <offset> <stored> <size> <crc32> <path>\"");
            std::string reason;
            if (!CheckManifestPath(rest, &reason)) return Fail(error, lineNumber, reason);
            file.destination = rest;
            manifest->files.push_back(file);
            break;
        }
        }
    }
    // Only an empty text gets here with no line counted, as the loop then never runs.
    if (lineNumber == 0) return Fail(error, 1, "the manifest is empty");
    // By rank; null for the optional lines.
    const char *required[] = {"title", "destination", nullptr, nullptr, "header-length", "layout"};
    // The table is indexed by rank, so a rank added before kRankLayout must get its entry here
    // too.
    static_assert(sizeof(required) / sizeof(required[0]) == kRankLayout + 1, "one entry per rank");
    // Stops at kRankLayout: volume and file lines may be missing altogether.
    for (int rank = kRankTitle; rank <= kRankLayout; ++rank)
        if (required[rank] && !seen[rank])
            return Fail(error, lineNumber, std::string("no \"") + required[rank] + "\" line");
    return true;
}

} // namespace pack
