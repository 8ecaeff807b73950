// version_description.h: the version information's FileDescription of a
// setup and of its uninstaller, the one rule gantry-pack writes by and the
// standard installer library rewrites by.
//
// gantry-pack writes the setup's VS_VERSIONINFO (pack/setup_resources.h)
// with FileDescription "<title> Setup", its value field (wValueLength UTF-16
// units, the terminator included) padded with zeros to the length that
// "<title> Uninstaller" needs. The installer library writes uninstall.exe
// from the setup's own bytes (installer/product/uninstaller_image.h) and turns the
// description's last word into the uninstaller's in place: no size and no
// offset of the image changes, only the value's bytes and the PE checksum.
//
// A String block is wLength, wValueLength, wType (three 16-bit words), the
// key in UTF-16 with its terminator, zeros to a 4-byte boundary, then the
// value.
#ifndef GANTRY_FORMAT_VERSION_DESCRIPTION_H
#define GANTRY_FORMAT_VERSION_DESCRIPTION_H

#include <stdint.h>

constexpr char kDescriptionKey[] = "FileDescription";
constexpr char kSetupSuffix[] = " Setup";
constexpr char kUninstallerSuffix[] = " Uninstaller";
constexpr uint32_t kStringBlockHeaderBytes = 6; // wLength, wValueLength, wType
// The key's UTF-16 bytes with the terminator: 16 units.
constexpr uint32_t kDescriptionKeyBytes = 2 * sizeof(kDescriptionKey);
static_assert(kDescriptionKeyBytes == 32, "FileDescription and its terminator, in UTF-16");
// The units the value field holds beyond the title's: the longer suffix and the terminator.
constexpr uint32_t kDescriptionExtraUnits = sizeof(kUninstallerSuffix);
static_assert(sizeof(kUninstallerSuffix) >= sizeof(kSetupSuffix), "the field holds either suffix");

#endif // GANTRY_FORMAT_VERSION_DESCRIPTION_H
