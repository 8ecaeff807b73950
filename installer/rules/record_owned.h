// record_owned.h: the rule that holds an install record to what the install
// itself made, beyond the record's scope rule (format/install_record.h,
// CheckRecordScope). The scope rule keeps every line inside the product's
// folders and keys; this one keeps it to the product's own names within
// them, as the uninstaller's own manifest (the one carried inside
// uninstall.exe, which the launcher has read and checked by its CRC-32)
// says the install wrote them. So a record changed by hand, or planted in a
// per-user install's folder, cannot make the uninstaller remove a user's
// file in a folder of the product, another product's shortcut, or a value
// of someone else's.
//
// Folders are left to the scope rule: an upgrade carries the earlier
// version's folders around the destination into the record (they are the
// product's, and go once empty), and a folder is only ever removed empty.
#ifndef GANTRY_INSTALLER_RULES_RECORD_OWNED_H
#define GANTRY_INSTALLER_RULES_RECORD_OWNED_H

#include <string>
#include <vector>

#include "format/install_record.h"
#include "format/manifest.h"

// kRecordOk when every file line is one of the manifest's files below the
// record's destination, or an old file's aside name ("~gsNNNN.tmp") in a
// folder that holds one of them (left to the restart when the file was in
// use), every link line one of `links` (the manifest's
// shortcuts, their folder variables replaced on this machine), and every
// value line one of the manifest's registry values in the record's scope;
// otherwise kRecordOutside. Names are compared as Windows compares them
// (ASCII letters folded, either separator in the manifest's paths). Takes
// time in proportion to the lines and the manifest's files times their
// logarithm, so a product of 100,000 files is checked at once.
RecordResult CheckRecordOwned(const InstallRecord &record, const Manifest &manifest,
                              const std::vector<std::string> &links);

#endif // GANTRY_INSTALLER_RULES_RECORD_OWNED_H
