// fuzz_record.cpp: every input is an install record's text for
// ParseInstallRecord (format/install_record.h), the file an uninstaller
// trusts only after CheckRecordScope.
//
// Whatever the input, the reader stays inside the bytes it is given (an
// exact-size copy, so the address sanitizer sees a read past it) and stops.
// A record it accepts must
// - hold an id, and a destination and paths of the forms the reader allows,
//   none holding a line end;
// - get the same verdict from the scope rule (its own destination as the
//   uninstaller's folder, and a Start menu folder below it) when read back;
// - read back equal through WriteInstallRecord, and write the same text
//   again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/install_record.h"
#include "format/manifest.h"

namespace {

bool SameKeys(const std::vector<RecordKey> &a, const std::vector<RecordKey> &b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].perUser != b[k].perUser || a[k].key != b[k].key) return false;
    return true;
}

bool SameRecord(const InstallRecord &a, const InstallRecord &b) {
    if (a.id != b.id || a.perUser != b.perUser || a.destination != b.destination || a.folders != b.folders ||
        a.files != b.files || a.shortcuts != b.shortcuts || !SameKeys(a.keys, b.keys) ||
        !SameKeys(a.valueKeys, b.valueKeys) || a.values.size() != b.values.size())
        return false;
    for (size_t k = 0; k < a.values.size(); ++k)
        if (a.values[k].perUser != b.values[k].perUser || a.values[k].key != b.values[k].key ||
            a.values[k].name != b.values[k].name)
            return false;
    return true;
}

// A line end or a NUL inside a value would not survive the writer.
bool OneLine(const std::string &text) { return IsSingleLine(text); }

void CheckAccepted(const InstallRecord &record) {
    if (!IsProductId(record.id) || record.destination.empty()) __builtin_trap();
    std::vector<const std::string *> texts = {&record.destination};
    for (const std::string &path : record.folders) texts.push_back(&path);
    for (const std::string &path : record.files) texts.push_back(&path);
    for (const std::string &path : record.shortcuts) texts.push_back(&path);
    for (const RecordKey &key : record.keys) texts.push_back(&key.key);
    for (const RecordKey &key : record.valueKeys) texts.push_back(&key.key);
    for (const RecordValue &value : record.values) {
        if (!IsRegistryKeyPath(value.key) || value.name.empty()) __builtin_trap();
        texts.push_back(&value.key);
        texts.push_back(&value.name);
    }
    for (const std::string *text : texts)
        if (text->empty() || !OneLine(*text)) __builtin_trap();
}

RecordResult Scope(const InstallRecord &record) {
    const std::vector<ManifestRegistryValue> values = {{kRegistryString, "Software\\Demo", "Name", "data"}};
    return CheckRecordScope(record, record.destination, values, {record.destination + "\\Start Menu"});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<char> bytes(data, data + size); // exactly `size` bytes for the sanitizer
    InstallRecord record;
    uint32_t line = 0;
    if (ParseInstallRecord(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &record, &line) != kRecordOk)
        return 0;
    CheckAccepted(record);

    const std::string text = WriteInstallRecord(record);
    InstallRecord again;
    if (ParseInstallRecord(text.data(), text.size(), &again, &line) != kRecordOk)
        __builtin_trap(); // what the writer wrote does not read
    if (!SameRecord(record, again) || Scope(record) != Scope(again)) __builtin_trap();
    if (WriteInstallRecord(again) != text) __builtin_trap();
    return 0;
}
