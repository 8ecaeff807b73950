// pages.cpp: the manifest's pages block, read and written: the licence's
// lines and the finish page's run label (format in manifest.h). Outside
// the sequence, anywhere after the first line: the licence's lines in
// their order, wherever they are; the label once. The writer puts the
// block last.
#include <string.h>

#include <string>

#include "format/folder_variables.h"
#include "format/manifest/blocks.h"

namespace {

// A bare key is an empty line: the text's own empty lines need no space.
ManifestResult ReadLicense(KeyLine line, ManifestRead *read) {
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    PagesState *state = &read->pages;
    // Each line after the first is shown after a CR LF; the sum stays
    // within kLicenseMax, so it never wraps.
    const size_t added = line.value.length + (state->licenseStarted ? 2 : 0);
    if (added > kLicenseMax - state->licenseShown) return kManifestTooLong;
    if (state->licenseStarted) read->out->license += '\n';
    read->out->license.append(line.value.text, line.value.length);
    state->licenseStarted = true;
    state->licenseShown += static_cast<uint32_t>(added);
    return kManifestOk;
}

// Once, as the reader's other once-only keys are; but the label's text is
// checked first, so that a repeated label of bad UTF-8 is refused for its
// text.
ManifestResult ReadRunLabel(KeyLine line, ManifestRead *read) {
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    if (read->pages.labelSeen) return kManifestBadOrder;
    read->pages.labelSeen = true;
    if (!line.hadSpace || line.value.length == 0) return kManifestBadField;
    if (line.value.length > kRunLabelMax) return kManifestTooLong;
    read->out->runLabel = SpanText(line.value);
    return kManifestOk;
}

// {name, reader, rank, flags, group, stage}
const ManifestKey kPagesKeys[] = {
    {kLicenseKey, ReadLicense, kRankNone, kKeyAny, kGroupNone, 0},
    {kRunLabelKey, ReadRunLabel, kRankNone, kKeyAny, kGroupNone, 0}, // once: ReadRunLabel checks it
};

// The label names the program run-after starts.
ManifestResult FinishPages(const Manifest &manifest) {
    return !manifest.runLabel.empty() && !manifest.hasRunAfter ? kManifestMissingKey : kManifestOk;
}

void WritePages(const Manifest &manifest, std::string *out) {
    const std::string &text = manifest.license;
    for (size_t pos = 0; !text.empty();) {
        const size_t end = text.find('\n', pos);
        const size_t length = (end == std::string::npos ? text.size() : end) - pos;
        *out += kLicenseKey;
        if (length > 0) *out += " " + text.substr(pos, length);
        *out += "\n";
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (!manifest.runLabel.empty()) WriteLine(kRunLabelKey, manifest.runLabel, out);
}

} // namespace

const ManifestBlock kPagesBlock = MakeBlock(kPagesKeys, FinishPages, WritePages);

uint32_t LicenseShownSize(const std::string &license) {
    uint64_t size = license.size();
    for (char c : license) size += c == '\n';
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

std::string EffectiveRunLabel(const Manifest &manifest) {
    if (!manifest.hasRunAfter) return std::string();
    if (!manifest.runLabel.empty()) return manifest.runLabel;
    const std::string &command = manifest.runAfter;
    size_t begin = command.find_first_not_of(" \t");
    if (begin == std::string::npos) return manifest.title;
    size_t end;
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
        if (program.size() > n && EndsWithFolded(program, extension)) {
            program.resize(program.size() - n);
            break;
        }
    }
    // "$DEST" alone, or a folder: no name of a program.
    if (program.empty() || program == FolderVariableName(kFolderDest)) return manifest.title;
    return program;
}
