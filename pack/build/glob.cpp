// glob.cpp: matching paths against the build's file patterns (rules in
// glob.h).
#include "pack/build/glob.h"

#include <cstddef>

namespace pack {

namespace {

std::vector<std::string> Components(const std::string &text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// One component against one pattern component: "*" and "?" only. The
// classic linear scan that remembers the last "*" and retries from there.
bool MatchComponent(const std::string &pattern, const std::string &name) {
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Components from index pi of the pattern against components from index ni
// of the path. "**" tries every count of components it may take; paths are
// a few components deep, so the search stays small.
bool MatchFrom(const std::vector<std::string> &pattern, size_t pi, const std::vector<std::string> &path,
               size_t ni) {
    while (pi < pattern.size()) {
        if (pattern[pi] == "**") {
            for (size_t skip = ni; skip <= path.size(); ++skip)
                if (MatchFrom(pattern, pi + 1, path, skip)) return true;
            return false;
        }
        if (ni >= path.size() || !MatchComponent(pattern[pi], path[ni])) return false;
        ++pi;
        ++ni;
    }
    return ni == path.size();
}

} // namespace

bool HasWildcard(const std::string &text) { return text.find_first_of("*?") != std::string::npos; }

bool GlobMatch(const std::string &pattern, const std::string &path) {
    return MatchFrom(Components(pattern), 0, Components(path), 0);
}

bool IsExcluded(const std::vector<std::string> &patterns, const std::string &relative) {
    std::vector<std::string> parts = Components(relative);
    for (const std::string &pattern : patterns) {
        if (pattern.find_first_of("/\\") == std::string::npos) {
            for (const std::string &part : parts)
                if (MatchComponent(pattern, part)) return true;
            continue;
        }
        std::vector<std::string> wanted = Components(pattern);
        for (size_t count = 1; count <= parts.size(); ++count) {
            std::vector<std::string> leading(parts.begin(),
                                             parts.begin() + static_cast<std::ptrdiff_t>(count));
            if (MatchFrom(wanted, 0, leading, 0)) return true;
        }
    }
    return false;
}

void SplitPatternBase(const std::string &pattern, std::string *base, std::string *rest) {
    std::vector<std::string> parts = Components(pattern);
    size_t fixed = 0;
    while (fixed + 1 < parts.size() && !HasWildcard(parts[fixed])) ++fixed;
    base->clear();
    rest->clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string &into = i < fixed ? *base : *rest;
        if (!into.empty() || (i < fixed && i > 0 && parts[0].empty())) into += '/';
        into += parts[i];
    }
    if (!parts.empty() && parts[0].empty() && fixed > 0 && base->empty()) *base = "/";
}

} // namespace pack
