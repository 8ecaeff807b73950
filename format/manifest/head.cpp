// head.cpp: the manifest's head block, read and written: the lines that
// open every manifest, from title to layout (format in manifest.h). Each
// comes once, in the sequence the reader checks (blocks.h); title,
// destination, header-length and layout must be there.
#include <string>

#include "format/manifest/blocks.h"

namespace {

// A text of the rest of the line, 1..bound bytes of UTF-8 (no bound: 0).
ManifestResult ReadText(KeyLine line, uint32_t bound, std::string *out) {
    if (!line.hadSpace || line.value.length == 0) return kManifestBadField;
    if (bound != 0 && line.value.length > bound) return kManifestTooLong;
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    *out = SpanText(line.value);
    return kManifestOk;
}

ManifestResult ReadTitle(KeyLine line, ManifestRead *read) {
    return ReadText(line, kManifestTitleMax, &read->out->title);
}

ManifestResult ReadDestination(KeyLine line, ManifestRead *read) {
    return ReadText(line, kManifestDestinationMax, &read->out->destination);
}

// The command may be longer than a path before $DEST is replaced; whether
// the result fits is decided when it is used.
ManifestResult ReadRunAfter(KeyLine line, ManifestRead *read) {
    const ManifestResult result = ReadText(line, 0, &read->out->runAfter);
    if (result == kManifestOk) read->out->hasRunAfter = true;
    return result;
}

// The one value the key has; another is a fault, not a "no".
ManifestResult ReadRunAfterSilent(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace || !SpanIs(line.value, kRunAfterSilentValue)) return kManifestBadField;
    read->out->runAfterSilent = true;
    return kManifestOk;
}

ManifestResult ReadHeaderLength(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace) return kManifestBadField;
    bool more = false;
    const TextSpan field = TakeField(&line.value, &more);
    uint32_t value = 0;
    if (more) return kManifestBadField;
    if (!ParseNumber(field, &value) || value < kHeaderLengthMin || value > kHeaderLengthMax)
        return kManifestBadNumber;
    read->out->headerLength = value;
    return kManifestOk;
}

ManifestResult ReadLayout(KeyLine line, ManifestRead *read) {
    if (!line.hadSpace) return kManifestBadField;
    if (SpanIs(line.value, "raw"))
        read->out->zipLayout = false;
    else if (SpanIs(line.value, "zip"))
        read->out->zipLayout = true;
    else
        return kManifestBadField;
    return kManifestOk;
}

// {name, reader, rank, flags, group, stage}
const ManifestKey kHeadKeys[] = {
    {"title", ReadTitle, kRankTitle, kKeyOnce | kKeyRequired, kGroupNone, 0},
    {"destination", ReadDestination, kRankDestination, kKeyOnce | kKeyRequired, kGroupNone, 0},
    {"run-after", ReadRunAfter, kRankRunAfter, kKeyOnce, kGroupNone, 0},
    {kRunAfterSilentKey, ReadRunAfterSilent, kRankRunAfterSilent, kKeyOnce, kGroupNone, 0},
    {"header-length", ReadHeaderLength, kRankHeaderLength, kKeyOnce | kKeyRequired, kGroupNone, 0},
    {"layout", ReadLayout, kRankLayout, kKeyOnce | kKeyRequired, kGroupNone, 0},
};

void WriteHead(const Manifest &manifest, std::string *out) {
    WriteLine("title", manifest.title, out);
    WriteLine("destination", manifest.destination, out);
    if (manifest.hasRunAfter) WriteLine("run-after", manifest.runAfter, out);
    if (manifest.runAfterSilent) WriteLine(kRunAfterSilentKey, kRunAfterSilentValue, out);
    WriteLine("header-length", std::to_string(manifest.headerLength), out);
    WriteLine("layout", manifest.zipLayout ? "zip" : "raw", out);
}

} // namespace

const ManifestBlock kHeadBlock = MakeBlock(kHeadKeys, nullptr, WriteHead);
