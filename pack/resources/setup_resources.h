// setup_resources.h: the resources gantry-pack writes into every setup's
// launcher stub (pe_resources.h puts them in place), and their reading back
// for inspect.
//
// - The application manifest (RT_MANIFEST 1): the execution level, the
//   Windows versions the setup was made for (Vista to 10 and 11, so that no
//   compatibility shims for older programs apply), system DPI awareness, and
//   the common controls 6 that the installer library's dialogs then get
//   through the process's own activation context.
// - The version information (RT_VERSION 1): VS_VERSIONINFO with the fixed
//   part's file and product version taken from --version and the strings
//   ProductName, FileDescription ("<title> Setup"), ProductVersion,
//   FileVersion, CompanyName and LegalCopyright, in the table 040904B0
//   (English, UTF-16). FileDescription's value is padded with zeros to the
//   length of "<title> Uninstaller", so that the installer library can turn
//   the setup's description into the uninstaller's in place when it writes
//   uninstall.exe from the setup's own bytes.
// - The icon (RT_GROUP_ICON 108, the backdrop's class icon, and its RT_ICON
//   images), from an .ico file's every image, when --icon names one.
#ifndef GANTRY_PACK_RESOURCES_SETUP_RESOURCES_H
#define GANTRY_PACK_RESOURCES_SETUP_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"
#include "pack/resources/pe_resources.h"

namespace pack {

// The execution levels a manifest may request, by their manifest names.
enum class ExecutionLevel { kAsInvoker, kRequireAdministrator, kHighestAvailable };
const char *ExecutionLevelName(ExecutionLevel level);
// "asInvoker", "requireAdministrator", "highestAvailable"; false for another.
bool ParseExecutionLevel(const std::string &text, ExecutionLevel *level);

// The group icon's number: the launcher registers the backdrop's window
// class with icon 108, and Explorer shows a program's first group.
constexpr uint16_t kIconGroupId = 108;
constexpr uint16_t kManifestId = 1; // CREATEPROCESS_MANIFEST_RESOURCE_ID
constexpr uint16_t kVersionId = 1;  // VS_VERSION_INFO

// One image of an .ico file, as the group directory describes it.
struct IconImage {
    uint32_t width = 0, height = 0; // 1..256 (a directory's 0 means 256)
    uint8_t colours = 0;
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> data; // the image as the file holds it (DIB or PNG)
};

// Reads the images of an .ico file's bytes (read from `path`); *images
// stays empty unless all are read. Fails with kExitIo and a message naming
// `path` when they are not an icon file: a header other than reserved 0 and
// type 1, no image, or an image that lies outside the file, is empty, or is
// neither a bitmap (BITMAPINFOHEADER) nor a PNG.
Status ParseIconFile(const std::vector<uint8_t> &data, const std::string &path,
                     std::vector<IconImage> *images);

// What the setup's resources say.
struct SetupIdentity {
    ExecutionLevel level = ExecutionLevel::kAsInvoker;
    std::string title;           // UTF-8; ProductName, and FileDescription's "<title> Setup"
    std::string version;         // UTF-8; empty: no version strings, and 0.0.0.0 in the fixed part
    std::string publisher;       // CompanyName, when not empty
    std::string copyright;       // LegalCopyright, when not empty
    std::vector<IconImage> icon; // empty: the stub's own icon stays
};

// The manifest's text for `level`.
std::string ApplicationManifest(ExecutionLevel level);
// The four 16-bit parts of a version text: its leading dotted numbers (at
// most four, each at most 65535), the rest 0: "2.1 beta" is 2.1.0.0.
void VersionParts(const std::string &version, uint16_t parts[4]);
// VS_VERSIONINFO for `identity`, FileDescription "<title> Setup" padded to
// the uninstaller's length.
std::vector<uint8_t> VersionResource(const SetupIdentity &identity);
// The stub's resources with the manifest, the version information and (with
// an icon) the icon group replaced by the setup's.
std::vector<Resource> SetupResources(const std::vector<Resource> &stubResources,
                                     const SetupIdentity &identity);

// What inspect shows of a setup's resources.
struct ResourceSummary {
    bool hasManifest = false;
    std::string executionLevel; // the manifest's requestedExecutionLevel, or empty
    bool hasVersion = false;
    uint16_t fileVersion[4] = {}, productVersion[4] = {};
    std::vector<std::pair<std::string, std::string>> strings; // the first string table, UTF-8, in order
    std::vector<std::pair<uint32_t, uint32_t>> iconSizes;     // the first icon group's images, width x height
    std::vector<uint16_t> iconBits;                           // and their bit counts
};
// Reads the summary from the resources of an image. Version information it
// cannot parse is reported with hasVersion false.
ResourceSummary SummariseResources(const std::vector<Resource> &resources);

} // namespace pack

#endif // GANTRY_PACK_RESOURCES_SETUP_RESOURCES_H
