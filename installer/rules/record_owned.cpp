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

// True for "~gsNNNN.tmp", the name an old file is set aside under
// (MakeAsidePath): one that could not be deleted once the install was kept
// is recorded so that the uninstaller takes it if the restart did not.
bool IsAsideName(const std::string &name) {
    const std::string folded = Folded(name);
    if (folded.size() != 11 || folded.compare(0, 3, "~gs") != 0 || folded.compare(7, 4, ".tmp") != 0)
        return false;
    for (size_t i = 3; i < 7; ++i)
        if (folded[i] < '0' || folded[i] > '9') return false;
    return true;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

RecordResult CheckRecordOwned(const InstallRecord &record, const Manifest &manifest,
                              const std::vector<std::string> &links) {
    std::set<std::string> files, folders; // folders: those that hold a manifest file
    for (const ManifestFile &file : manifest.files) {
        const std::string path = Folded(record.destination + "\\" + file.path);
        files.insert(path);
        folders.insert(FolderOf(path));
    }
    for (const std::string &file : record.files) {
        const std::string path = Folded(file);
        const std::string folder = FolderOf(path);
        const bool aside = IsAsideName(path.substr(folder.size() + 1)) && folders.count(folder) != 0;
        if (files.count(path) == 0 && !aside) return kRecordOutside;
    }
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
