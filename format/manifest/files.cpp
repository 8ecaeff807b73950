// files.cpp: the manifest's files block, read and written: the volumes,
// the file lines with the file-time after each that has one, and the
// folders (format in manifest.h). Volumes, files and folders continue the
// head's sequence (blocks.h), each as often as needed; a file line and its
// time are a group of their own, so that a time belongs to the file line
// just before it.
#include <string>

#include "format/manifest/blocks.h"

namespace {

bool ParseCrc(TextSpan s, uint32_t *value) {
    if (s.length != kCrcHexDigits) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < s.length; ++i) {
        const char c = s.text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return false;
        }
        v = (v << 4) | digit;
    }
    *value = v;
    return true;
}

// Decimal unsigned 64-bit, 1..kFileTimeMax.
bool ParseFileTime(TextSpan s, uint64_t *value) {
    if (s.length == 0 || s.length > 19) return false; // kFileTimeMax has 19 digits
    uint64_t v = 0;
    for (size_t i = 0; i < s.length; ++i) {
        const char c = s.text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0'); // 19 digits stay below 2^64
    }
    if (v == 0 || v > kFileTimeMax) return false;
    *value = v;
    return true;
}

// A refused path: its rule's reason kept for the message.
ManifestResult PathResult(PathFault fault, ManifestRead *read) {
    if (read->pathFault != nullptr) *read->pathFault = fault;
    return fault == kPathTooLong ? kManifestTooLong : kManifestBadPath;
}

ManifestResult ReadVolume(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace) return kManifestBadField;
    Manifest *out = read->out;
    ManifestVolume volume;
    bool more = false;
    const TextSpan number = TakeField(&line.value, &more);
    if (!more) return kManifestBadField;
    const TextSpan start = TakeField(&line.value, &more);
    if (more) return kManifestBadField;
    if (!ParseNumber(number, &volume.number) || !ParseNumber(start, &volume.start)) return kManifestBadNumber;
    const uint32_t previousNumber = out->volumes.empty() ? 1 : out->volumes.back().number;
    // Volume 2 may begin at the files base itself (volume 1 then holds no
    // installed file); each later one strictly after the one before.
    const bool startsInOrder = out->volumes.empty() || volume.start > out->volumes.back().start;
    if (volume.number < kVolumeNumberMin || volume.number > kVolumeNumberMax ||
        volume.number <= previousNumber || !startsInOrder)
        return kManifestBadNumber;
    out->volumes.push_back(volume);
    return kManifestOk;
}

ManifestResult ReadFile(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace) return kManifestBadField;
    ManifestFile file;
    TextSpan fields[4]; // offset, stored, size, crc; the path is the rest
    for (TextSpan &field : fields) {
        bool more = false;
        field = TakeField(&line.value, &more);
        if (!more) return kManifestBadField;
    }
    if (!ParseNumber(fields[0], &file.offset) || !ParseNumber(fields[1], &file.stored) ||
        !ParseNumber(fields[2], &file.size))
        return kManifestBadNumber;
    if (static_cast<uint64_t>(file.offset) + file.stored > UINT32_MAX) return kManifestBadNumber;
    if (!ParseCrc(fields[3], &file.crc)) return kManifestBadCrc;
    const TextSpan path = line.value;
    PathFault fault = CheckInstallPath(path.text, path.length);
    if (fault == kPathOk) {
        file.path = SpanText(path);
        fault = read->paths.Add(file.path, nullptr);
    }
    if (fault != kPathOk) return PathResult(fault, read);
    read->out->files.push_back(file);
    return kManifestOk;
}

// The file line just before, which has no time yet (the group's order).
ManifestResult ReadFileTime(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace || !ParseFileTime(line.value, &read->out->files.back().modified))
        return kManifestBadNumber;
    return kManifestOk;
}

ManifestResult ReadFolder(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace) return kManifestBadField;
    const TextSpan path = line.value;
    PathFault fault = CheckInstallPath(path.text, path.length);
    if (fault == kPathOk && path.length > kManifestFolderMax) fault = kPathTooLong;
    const std::string folder = SpanText(path);
    if (fault == kPathOk) fault = read->paths.AddFolder(folder, nullptr);
    if (fault != kPathOk) return PathResult(fault, read);
    read->out->folders.push_back(folder);
    return kManifestOk;
}

// {name, reader, rank, flags, group, stage}
const ManifestKey kFilesKeys[] = {
    {"volume", ReadVolume, kRankVolume, kKeyAny, kGroupNone, 0},
    {"file", ReadFile, kRankFile, kKeyAny, kGroupFile, 1},
    {kFileTimeKey, ReadFileTime, kRankNone, kKeyAny, kGroupFile, 2},
    {kFolderKey, ReadFolder, kRankFolder, kKeyAny, kGroupNone, 0},
};

void WriteFiles(const Manifest &manifest, std::string *out) {
    static const char kHex[] = "0123456789abcdef";
    for (const ManifestVolume &volume : manifest.volumes)
        WriteLine("volume", std::to_string(volume.number) + " " + std::to_string(volume.start), out);
    for (const ManifestFile &file : manifest.files) {
        char crc[kCrcHexDigits + 1] = {};
        for (uint32_t i = 0; i < kCrcHexDigits; ++i) crc[i] = kHex[(file.crc >> (28 - 4 * i)) & 0xF];
        WriteLine("file",
                  std::to_string(file.offset) + " " + std::to_string(file.stored) + " " +
                      std::to_string(file.size) + " " + crc + " " + file.path,
                  out);
        if (file.modified != 0) WriteLine(kFileTimeKey, std::to_string(file.modified), out);
    }
    for (const std::string &folder : manifest.folders) WriteLine(kFolderKey, folder, out);
}

} // namespace

const ManifestBlock kFilesBlock = MakeBlock(kFilesKeys, nullptr, WriteFiles);
