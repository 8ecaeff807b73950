// run_after.cpp: quoting the words of a run-after command that hold the
// destination (rules in run_after.h).
#include "installer/run_after.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The word with every marker replaced: only its end matters here, to count
// the backslashes the closing quote would follow.
size_t TrailingBackslashes(const std::string &word, const std::string &destination) {
    std::string expanded;
    const std::string marker = kDestinationMarker;
    for (size_t pos = 0; pos < word.size();) {
        size_t hit = word.find(marker, pos);
        if (hit == std::string::npos) hit = word.size();
        expanded.append(word, pos, hit - pos);
        if (hit == word.size()) break;
        expanded += destination;
        pos = hit + marker.size();
    }
    size_t count = 0;
    while (count < expanded.size() && expanded[expanded.size() - 1 - count] == '\\') ++count;
    return count;
}

} // namespace

std::string QuoteDestinationWords(const std::string &command, const std::string &destination) {
    std::string out;
    size_t pos = 0;
    while (pos < command.size()) {
        if (IsBlank(command[pos])) {
            out += command[pos++];
            continue;
        }
        // One word: up to a blank outside quotes.
        size_t end = pos;
        bool quoted = false, hasQuote = false;
        for (; end < command.size() && (quoted || !IsBlank(command[end])); ++end) {
            if (command[end] == '"') {
                quoted = !quoted;
                hasQuote = true;
            }
        }
        const std::string word = command.substr(pos, end - pos);
        if (hasQuote || word.find(kDestinationMarker) == std::string::npos) {
            out += word;
        } else {
            out += '"';
            out += word;
            out.append(TrailingBackslashes(word, destination), '\\');
            out += '"';
        }
        pos = end;
    }
    return out;
}
