// page_options.cpp: the options of `gantry-pack build` for the installer's
// pages: --license (the licence page's text, read from a file) and
// --run-label (the finish page's "Run <label>"). The installer library
// reads both from the manifest's pages block (format/manifest.h) with the
// same bounds, so that what is accepted here is shown.
#include <algorithm>

#include "format/manifest.h"
#include "pack/cli/build_options.h"
#include "pack/common/arg_reader.h"
#include "pack/read/archive_reader.h"

namespace pack {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF"; // U+FEFF in UTF-8, which some editors put first
constexpr size_t kByteOrderMarkLength = sizeof(kByteOrderMark) - 1;
static_assert(kByteOrderMarkLength == 3, "a UTF-8 byte-order mark is three bytes");
static_assert(kLicenseMax == 61440, "the --license help text gives the bound");

// The file may hold a mark and CR LF line ends beyond the bound shown; the
// read stops well before anything a licence could not be.
constexpr uint64_t kLicenseFileMax = 2ull * kLicenseMax + kByteOrderMarkLength;

} // namespace

Status ParseLicenseOption(const std::string &value, BuildOptions *options) {
    if (value.empty()) return Usage("--license: empty");
    options->license = value;
    return Ok();
}

Status ParseRunLabel(const std::string &value, BuildOptions *options) {
    if (value.empty() || !IsSingleLine(value) || !IsUtf8(value) || value.size() > kRunLabelMax)
        return Usage("--run-label: \"" + value + "\" is not one line of 1.." + std::to_string(kRunLabelMax) +
                     " bytes of UTF-8");
    options->runLabel = value;
    return Ok();
}

Status CheckPageOptions(const BuildOptions &options) {
    if (!options.installMode() && (!options.license.empty() || !options.runLabel.empty()))
        return Usage("build: --license and --run-label need --install");
    if (!options.runLabel.empty() && !options.hasRunAfter)
        return Usage("build: --run-label needs --run-after (it names the program run after the install)");
    return Ok();
}

Status ReadLicense(const std::string &path, std::string *text) {
    text->clear();
    std::vector<uint8_t> data;
    Status status = ReadInputFile(
        path, kLicenseFileMax,
        "too large for a licence (at most " + std::to_string(kLicenseMax) + " bytes of text)", &data);
    if (!status.ok()) return status;
    std::string raw(data.begin(), data.end());
    if (raw.compare(0, kByteOrderMarkLength, kByteOrderMark) == 0) raw.erase(0, kByteOrderMarkLength);
    if (!IsUtf8(raw))
        return Fail(kExitIo,
                    path + ": a licence must be UTF-8 text, and this file is not (save it as UTF-8)");
    if (raw.find('\0') != std::string::npos)
        return Fail(kExitIo, path + ": a licence is text, and this file holds a zero byte");
    std::string normal;
    normal.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            normal += raw[i];
            continue;
        }
        normal += '\n'; // CR LF or a CR alone: one line end
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    if (std::all_of(normal.begin(), normal.end(), [](char c) { return c == '\n' || c == ' ' || c == '\t'; }))
        return Fail(kExitIo, path + ": the licence is empty");
    const uint32_t shown = LicenseShownSize(normal);
    if (shown > kLicenseMax)
        return Fail(kExitIo, path + ": " + std::to_string(shown) +
                                 " bytes as shown (line ends as CR LF); a licence is at most " +
                                 std::to_string(kLicenseMax));
    *text = normal;
    return Ok();
}

} // namespace pack
