// installer_fixture.h: a setup the installer's logic can run on the host:
// a manifest written by format/'s writer and read back by its reader (as
// MainEntry reads it), the launcher's record around it, a setup program on
// the seam's fake disk for the uninstaller's image, and a launcher's
// extractEntry that hands each file's bytes to the write hook. Shared by
// the tests of unit-installer-run.
#ifndef GANTRY_TESTS_UNIT_INSTALLER_INSTALLER_FIXTURE_H
#define GANTRY_TESTS_UNIT_INSTALLER_INSTALLER_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "format/entry_layout.h"
#include "format/manifest.h"
#include "installer/system/fake_system.h"
#include "sdk/gantry.h"

namespace installertest {

// Where the setups of the tests install and what they are called.
constexpr const char *kSetupProgram = "C:\\Setup\\setup.exe";
constexpr const char *kProductId = "Gantry.Test";
constexpr const char *kDestination = "C:\\Program Files\\Gantry Test";
constexpr const char *kCommandLine = "/D=C:\\Program Files\\Gantry Test";
constexpr const char *kValuesKey = "Software\\Gantry Test\\Settings";

// One file of a setup: its path below the destination and its bytes.
struct SetupFile {
    std::string path;
    std::string data;
};

// A setup of `files` into `destination`, with a product id when `id` is not
// empty (then an uninstaller, a record and a registration), and whatever
// registry values and shortcuts the caller adds to manifest before Run.
class TestSetup {
public:
    TestSetup(const std::vector<SetupFile> &files, const std::string &destination, const std::string &id);
    Manifest manifest;
    // The bytes of each flush the fake launcher hands the write hook: few,
    // so that a small file takes several writes; at most the launcher's
    // 32 KB.
    uint32_t flush = 7;
    // Runs MainEntry silently with `commandLine` over the manifest as
    // written now; the setup program is put on the fake disk first when it
    // is not there. As the uninstaller (size slot 12 holding its mark) when
    // `uninstaller`.
    int32_t Run(const std::string &commandLine, bool uninstaller = false);

private:
    std::vector<SetupFile> files_;
};

// Puts the setup program (kSetupProgram) on the fake disk, as Run does when
// it is not there: the bytes the uninstaller is made of.
void PlaceProgram();

// What every machine of the run tests has: the folders the setups install
// below and the key the registrations go in.
void Machine();
// `path` below kDestination.
std::string InDestination(const std::string &path);
// Version 1 of the product: three files in two folders, two registry
// values (one in a key of its own), a Start menu link.
TestSetup VersionOne();
// Version 2: one file changed, one dropped, one new in a new folder; one
// value changed, one dropped, one new in a new key; a second link.
TestSetup VersionTwo();

// A manifest value of the registry.
ManifestRegistryValue StringValue(const std::string &key, const std::string &name, const std::string &data);
// A manifest shortcut in the Start menu to a program of the destination.
ManifestShortcut StartMenuLink(const std::string &name, const std::string &target);

} // namespace installertest

#endif // GANTRY_TESTS_UNIT_INSTALLER_INSTALLER_FIXTURE_H
