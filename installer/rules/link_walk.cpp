// link_walk.cpp: links never followed (contract in link_walk.h).
#include "installer/rules/link_walk.h"

#include "format/install_record.h"
#include "installer/system/system.h"

bool PassesThroughLink(const std::string &top, const std::string &path, std::string *link) {
    if (!IsBelow(path, top)) return false;
    const size_t last = path.rfind('\\');
    // Each folder below `top` down to the path's own folder, top-down: the
    // first link found is the one every deeper name is reached through.
    for (size_t end = path.find('\\', top.size() + 1); end != std::string::npos && end <= last;
         end = path.find('\\', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (!SystemIsLink(folder)) continue;
        if (link != nullptr) *link = folder;
        return true;
    }
    return false;
}

bool NamesFile(const std::string &path) {
    const uint32_t attributes = SystemFileAttributes(path);
    return attributes != kNoAttributes && (attributes & kFolderAttribute) == 0;
}
