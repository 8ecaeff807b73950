// record_owned.cpp: a record held to what the install made (contract in
// record_owned.h).
#include "installer/rules/record_owned.h"

#include <set>

namespace {

// A path as Windows compares it: ASCII letters folded, "/" as "\".
std::string Folded(const std::string &path) {
    std::string out = path;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return out;
}

} // namespace

RecordResult CheckRecordOwned(const InstallRecord &record, const Manifest &manifest,
                              const std::vector<std::string> &links) {
    std::set<std::string> files;
    for (const ManifestFile &file : manifest.files)
        files.insert(Folded(record.destination + "\\" + file.path));
    for (const std::string &file : record.files)
        if (files.count(Folded(file)) == 0) return kRecordOutside;
    std::set<std::string> ownLinks;
    for (const std::string &link : links) ownLinks.insert(Folded(link));
    for (const std::string &link : record.shortcuts)
        if (ownLinks.count(Folded(link)) == 0) return kRecordOutside;
    for (const RecordValue &value : record.values) {
        bool own = false;
        for (const ManifestRegistryValue &mine : manifest.registry)
            own = own || (value.perUser == manifest.perUser && SamePath(value.key, mine.key) &&
                          SamePath(value.name, mine.name));
        if (!own) return kRecordOutside;
    }
    return kRecordOk;
}
