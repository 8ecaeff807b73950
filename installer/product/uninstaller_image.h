// uninstaller_image.h: what the installer library changes in the setup's
// launcher part when it writes uninstall.exe from it, besides the two size
// slots (finish_install.cpp): the version information's description
// (format/version_description.h) and the PE checksum.
//
// No Windows header: the host's unit tests run these on what gantry-pack
// writes.
#ifndef GANTRY_INSTALLER_PRODUCT_UNINSTALLER_IMAGE_H
#define GANTRY_INSTALLER_PRODUCT_UNINSTALLER_IMAGE_H

#include <stdint.h>

#include <string>

// Turns "<title> Setup" into "<title> Uninstaller" in the FileDescription of
// the version information in image[0..launcherEnd). True when it did; false,
// with the image unchanged, when there is no such description or its field
// has no room (a setup built before the field was padded).
bool MakeUninstallerDescription(std::string *image, uint32_t launcherEnd);

// Clears the PE header's security entry when it names a certificate table
// that lies beyond the image: the setup's signature, which the uninstaller's
// copy does not carry (and which no longer covers it). Without the entry the
// uninstaller is the plain unsigned program it is, and nothing reads the
// table's old place as its own. False when there was nothing to clear.
bool DropCertificateEntry(std::string *image);

// Writes the PE checksum of the whole image into its header
// (format/pe_checksum.h). False, with the image unchanged, when it has no
// PE header.
bool UpdatePeChecksum(std::string *image);

#endif // GANTRY_INSTALLER_PRODUCT_UNINSTALLER_IMAGE_H
