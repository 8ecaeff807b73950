// run_after.cpp: quoting the words of a run-after command that hold a
// folder variable (rules in run_after.h).
#include "installer/rules/run_after.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// No bound of its own on a word: the command's room is checked once it is
// expanded whole (ExpandRunAfter).
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// The word with every variable replaced: only its end matters here, to
// count the backslashes the closing quote would follow. A variable without
// a value ends nothing (ExpandRunAfter refuses such a command).
size_t TrailingBackslashes(const std::string &word, const FolderValues &values) {
    std::string expanded = word;
    ExpandFolderVariables(word, values, kNoLimit, &expanded);
    size_t count = 0;
    while (count < expanded.size() && expanded[expanded.size() - 1 - count] == '\\') ++count;
    return count;
}

} // namespace

std::string QuoteDestinationWords(const std::string &command, const std::string &destination) {
    FolderValues values;
    values.value[kFolderDest] = destination;
    return QuoteFolderWords(command, values);
}

std::string QuoteFolderWords(const std::string &command, const FolderValues &values) {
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
        if (hasQuote || !HasFolderVariable(word)) {
            out += word;
        } else {
            out += '"';
            out += word;
            out.append(TrailingBackslashes(word, values), '\\');
            out += '"';
        }
        pos = end;
    }
    return out;
}
