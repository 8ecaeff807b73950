// folder_variables.cpp: recognising and replacing the folder variables
// (rules in folder_variables.h).
#include "format/folder_variables.h"

namespace {

// Recognises and replaces folder variables through one shared scan: RunAfterDollar measures the
// run of name characters after a "$", and VariableAt looks that whole run up in the table.
// Expansion, detection and the search for unknown names all use this pair, so they agree on what
// counts as a variable. Nothing here changes after initialisation; results go out through the
// callers' pointers.
struct VariableInfo {
    const char *name;
    const char *typical; // a Windows 7 machine with a short user name
};

// The position is the FolderVariable value, so rows must stay in the enum's order. A missing row
// would still compile and leave a null name, which VariableAt would turn into a std::string.
const VariableInfo kVariables[kFolderVariableCount] = {
    {"$PROGRAMFILES", "C:\\Program Files"},
    {"$LOCALAPPDATA", "C:\\Users\\User\\AppData\\Local"},
    {"$APPDATA", "C:\\Users\\User\\AppData\\Roaming"},
    {"$DESKTOP", "C:\\Users\\User\\Desktop"},
    {"$STARTMENU", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {"$WINDIR", "C:\\Windows"},
    {"$TEMP", "C:\\Users\\User\\AppData\\Local\\Temp"},
    {"$PROGRAMFILES64", "C:\\Program Files"},
    {"$COMMONFILES64", "C:\\Program Files\\Common Files"},
    {"$DEST", "C:\\Program Files\\Product"},
};

// Lower case ends a run, so "$TEMPdir" is $TEMP followed by "dir".
bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The run of name characters after the "$" at text[pos] (its length; 0 when
// none, or when it does not begin with a capital).
size_t RunAfterDollar(const std::string &text, size_t pos) {
    size_t end = pos + 1;
    if (end >= text.size() || !(text[end] >= 'A' && text[end] <= 'Z')) return 0;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    // Leaves out the "$": for "$TEMP\x" at pos 0, end stops at 5 and the run is 4.
    return end - pos - 1;
}

// The variable whose name is text[pos .. pos + 1 + run), or -1.
int32_t VariableAt(const std::string &text, size_t pos, size_t run) {
    for (int32_t v = 0; v < kFolderVariableCount; ++v) {
        const std::string name = kVariables[v].name;
        // Comparing the whole length keeps $PROGRAMFILES from matching the front of
        // $PROGRAMFILES64, whatever the table's order.
        if (name.size() == run + 1 && text.compare(pos, run + 1, name) == 0) return v;
    }
    return -1;
}

} // namespace

const char *FolderVariableName(FolderVariable variable) {
    return variable >= 0 && variable < kFolderVariableCount ? kVariables[variable].name : "";
}

const char *TypicalFolderValue(FolderVariable variable) {
    return variable >= 0 && variable < kFolderVariableCount ? kVariables[variable].typical : "";
}

ExpandResult ExpandFolderVariables(const std::string &text, const FolderValues &values, size_t maxLength,
                                   std::string *out, FolderVariable *missing) {
    std::string result;
    for (size_t pos = 0; pos < text.size();) {
        size_t run = text[pos] == '$' ? RunAfterDollar(text, pos) : 0;
        int32_t variable = run > 0 ? VariableAt(text, pos, run) : -1;
        if (variable < 0) {
            // Only one character is copied, so the letters of an unknown name follow on later
            // passes, unchanged.
            result += text[pos++];
        } else {
            const std::string &value = values.value[variable];
            if (value.empty()) {
                if (missing != nullptr) *missing = static_cast<FolderVariable>(variable);
                return kExpandUnresolved;
            }
            // The value is appended without being scanned again, so a "$" inside it stays literal.
            result += value;
            pos += run + 1;
        }
        // Exactly maxLength bytes still pass. Checking on each pass means an overlong start is
        // reported before an unresolved variable further on.
        if (result.size() > maxLength) return kExpandTooLong;
    }
    *out = result;
    return kExpandOk;
}

bool HasFolderVariable(const std::string &text, FolderVariable *which) {
    for (size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos + 1)) {
        size_t run = RunAfterDollar(text, pos);
        int32_t variable = run > 0 ? VariableAt(text, pos, run) : -1;
        if (variable >= 0) {
            if (which != nullptr) *which = static_cast<FolderVariable>(variable);
            return true;
        }
    }
    return false;
}

bool FindUnknownVariable(const std::string &text, std::string *name) {
    for (size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos + 1)) {
        size_t run = RunAfterDollar(text, pos);
        // Known names and a lone "$" are passed over; *name is written only on a hit.
        if (run > 0 && VariableAt(text, pos, run) < 0) {
            *name = text.substr(pos, run + 1);
            return true;
        }
    }
    return false;
}
