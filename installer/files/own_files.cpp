// own_files.cpp: the run's own files, which no log may replace (contract in
// own_files.h).
#include "installer/files/own_files.h"

#include <vector>

#include "format/install_record.h"
#include "installer/rules/install_rules.h"
#include "installer/system/system.h"

bool IsOwnFile(const std::string &path, std::string *which) {
    std::string program, full;
    if (!SystemProgramPath(&program)) return false;
    if (!SystemFullPath(path, &full)) full = path;
    for (char &c : full)
        if (c == '/') c = '\\';
    std::vector<std::string> own = {program};
    for (uint32_t number = kVolumeNumberMin; number <= kVolumeNumberMax; ++number) {
        std::string volume;
        if (MakeVolumePath(program, number, &volume)) own.push_back(volume);
    }
    const size_t slash = program.rfind('\\');
    if (slash != std::string::npos) own.push_back(program.substr(0, slash + 1) + kRecordName);
    const bool exists = SystemExists(full);
    for (const std::string &file : own) {
        if (SamePath(full, file) || (exists && SystemExists(file) && SystemSameFile(full, file))) {
            *which = file;
            return true;
        }
    }
    return false;
}
