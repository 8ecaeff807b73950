// log_argument.cpp: finding and removing the "/LOG=" argument (rules in
// log_argument.h).
#include "installer/rules/log_argument.h"

namespace {

const char kSwitch[] = "/LOG=";
const size_t kSwitchLength = sizeof(kSwitch) - 1;

} // namespace

bool TakeLogArgument(const char *commandLine, std::string *path, std::string *rest) {
    const std::string line = commandLine != nullptr ? commandLine : "";
    *rest = line;
    for (size_t at = 0; at < line.size(); ++at) {
        if (at != 0 && line[at - 1] != ' ') continue;
        const bool tokenQuoted = line[at] == '"';
        const size_t name = tokenQuoted ? at + 1 : at;
        if (line.compare(name, kSwitchLength, kSwitch) != 0) continue;

        size_t value = name + kSwitchLength;
        size_t valueEnd, argumentEnd;
        if (tokenQuoted || (value < line.size() && line[value] == '"')) {
            if (!tokenQuoted) ++value;
            valueEnd = line.find('"', value);
            if (valueEnd == std::string::npos) valueEnd = line.size();
            argumentEnd = valueEnd < line.size() ? valueEnd + 1 : valueEnd;
        } else {
            valueEnd = line.find(" /", value);
            if (valueEnd == std::string::npos) valueEnd = line.size();
            argumentEnd = valueEnd;
            while (valueEnd > value && line[valueEnd - 1] == ' ') --valueEnd;
        }
        *path = line.substr(value, valueEnd - value);
        // The space before the argument goes with it; one that follows stays
        // to separate what was on either side.
        const size_t cutFrom = at != 0 ? at - 1 : at;
        size_t cutTo = argumentEnd;
        if (at == 0) {
            while (cutTo < line.size() && line[cutTo] == ' ') ++cutTo;
        }
        *rest = line.substr(0, cutFrom) + line.substr(cutTo);
        return true;
    }
    return false;
}
