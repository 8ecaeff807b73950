// journal_record.cpp: the journal file's records, written and read
// (contract and layout in journal_record.h).
#include "installer/journal/journal_record.h"

namespace {

// The payload's first byte: a change is its JournalKind, the two records
// around them numbers of their own far above every kind.
constexpr uint8_t kRecordHeader = 0xF0;
constexpr uint8_t kRecordCommit = 0xF1;
// DecodeJournal tests for the header and commit numbers before it treats a payload as a change, so
// a kind sharing either value would never reach DecodeEntry.
static_assert(kMovedAside < kRecordHeader && kChangedValue < kRecordHeader && kTempFile < kRecordHeader,
              "every change's kind is told apart from the header and the commit");

void PutNumber(std::string *out, uint32_t value) {
    // Shifting fixes the byte order whatever the machine's own: 0x00000102 goes out as 02 01 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutText(std::string *out, const std::string &text) {
    PutNumber(out, static_cast<uint32_t>(text.size()));
    out->append(text);
}

std::string Framed(const std::string &payload) {
    std::string record;
    PutNumber(&record, static_cast<uint32_t>(payload.size()));
    record += payload;
    // The CRC is computed before PutNumber appends to the record, so it covers the length and
    // payload but not itself. The commit's one-byte payload gives 4 + 1 + 4 = 9 bytes.
    PutNumber(&record, JournalCrc(record.data(), record.size()));
    return record;
}

// Reads the fields of one payload, in order; any read past its end fails
// the reader for good.
struct Reader {
    // A reference, not a copy: the string must outlive the reader.
    const std::string &bytes;
    size_t at;
    // For a payload this is where its CRC begins, not the end of the file, so a wrong text length
    // cannot pull in bytes of the next record.
    size_t end;
    // Once false it stays false and later reads return 0 or an empty text, so a caller can read
    // all its fields and test this once.
    bool ok = true;
    uint32_t Number() {
        // Subtracting keeps the test free of overflow, which at + 4 would not be; it relies on at
        // never passing end.
        if (!ok || end - at < 4) {
            ok = false;
            return 0;
        }
        uint32_t value = 0;
        // The highest byte is taken first. Without the unsigned cast, a byte of 0x80 or more could
        // sign-extend and overwrite the higher bits.
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        at += 4;
        return value;
    }
    std::string Text() {
        const uint32_t size = Number();
        if (!ok || end - at < size) {
            ok = false;
            return std::string();
        }
        std::string text = bytes.substr(at, size);
        at += size;
        return text;
    }
};

// The reads must follow the order in which EncodeJournalEntry puts the fields, since nothing in
// the payload names them.
bool DecodeEntry(Reader *in, uint8_t kind, JournalEntry *entry) {
    *entry = JournalEntry{static_cast<JournalKind>(kind),
                          std::string(),
                          std::string(),
                          kMachineRoot,
                          std::string(),
                          false,
                          0,
                          std::string()};
    switch (kind) {
    case kCreatedFolder:
    case kCreatedFile:
    case kTempFile: entry->path = in->Text(); break;
    case kMovedAside:
        entry->path = in->Text();
        entry->aside = in->Text();
        break;
    case kCreatedKey:
        // Any number but kUserRoot becomes kMachineRoot, so the entry holds one of these two roots
        // whatever the file says.
        entry->root = in->Number() == kUserRoot ? kUserRoot : kMachineRoot;
        entry->path = in->Text();
        break;
    case kChangedValue:
        entry->root = in->Number() == kUserRoot ? kUserRoot : kMachineRoot;
        entry->path = in->Text();
        entry->name = in->Text();
        entry->existed = in->Number() != 0;
        entry->type = in->Number();
        entry->data = in->Text();
        break;
    default: return false;
    }
    // Bytes left over are refused just as missing ones are: the fields must fill the payload
    // exactly.
    return in->ok && in->at == in->end;
}

} // namespace

uint32_t JournalCrc(const void *data, size_t count) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // The subtraction makes a mask without a branch: a low bit of 1 gives all ones and applies
        // the polynomial, 0 gives zero and leaves only the shift.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string EncodeJournalHeader(const JournalHeader &header) {
    std::string payload(1, static_cast<char>(kRecordHeader));
    PutText(&payload, kJournalMagic);
    PutNumber(&payload, kJournalVersion);
    PutText(&payload, header.id);
    PutNumber(&payload, header.perUser ? 1 : 0);
    PutNumber(&payload, header.uninstall ? 1 : 0);
    PutText(&payload, header.destination);
    return Framed(payload);
}

std::string EncodeJournalEntry(const JournalEntry &entry) {
    std::string payload(1, static_cast<char>(entry.kind));
    switch (entry.kind) {
    case kCreatedFolder:
    case kCreatedFile:
    case kTempFile: PutText(&payload, entry.path); break;
    case kMovedAside:
        PutText(&payload, entry.path);
        PutText(&payload, entry.aside);
        break;
    case kCreatedKey:
        PutNumber(&payload, static_cast<uint32_t>(entry.root));
        PutText(&payload, entry.path);
        break;
    case kChangedValue:
        PutNumber(&payload, static_cast<uint32_t>(entry.root));
        PutText(&payload, entry.path);
        PutText(&payload, entry.name);
        PutNumber(&payload, entry.existed ? 1 : 0);
        PutNumber(&payload, entry.type);
        PutText(&payload, entry.data);
        break;
    }
    return Framed(payload);
}

std::string EncodeJournalCommit() { return Framed(std::string(1, static_cast<char>(kRecordCommit))); }

JournalReadResult DecodeJournal(const std::string &bytes, JournalContents *contents) {
    *contents = JournalContents();
    size_t at = 0;
    bool headerSeen = false;
    // The position never passes the size, so the subtraction cannot wrap; fewer than 8 bytes left
    // cannot hold a record.
    while (bytes.size() - at >= kJournalFrameBytes) {
        Reader frame{bytes, at, bytes.size()};
        const uint32_t length = frame.Number();
        // A zero length is refused because the kind is read from the payload's first byte. The
        // loop's condition has already ensured that taking off the frame bytes cannot wrap.
        if (length == 0 || length > kJournalRecordMax || bytes.size() - at - kJournalFrameBytes < length)
            break;
        const size_t payloadAt = at + 4;
        Reader crcField{bytes, payloadAt + length, bytes.size()};
        if (crcField.Number() != JournalCrc(bytes.data() + at, 4 + length)) break;
        Reader in{bytes, payloadAt + 1, payloadAt + length};
        const uint8_t kind = static_cast<uint8_t>(bytes[payloadAt]);
        // The magic and version are read inside the test, in file order, which leaves the reader
        // at the id for the lines after it.
        if (!headerSeen) {
            // A whole first record that is not our header: not ours.
            if (kind != kRecordHeader || in.Text() != kJournalMagic || in.Number() != kJournalVersion)
                return kJournalForeign;
            contents->header.id = in.Text();
            contents->header.perUser = in.Number() != 0;
            contents->header.uninstall = in.Number() != 0;
            contents->header.destination = in.Text();
            if (!in.ok || in.at != in.end) return kJournalForeign;
            headerSeen = true;
        } else if (kind == kRecordCommit) {
            if (in.at != in.end) break;
            contents->committed = true;
        } else {
            JournalEntry entry;
            // Leaving here keeps the entries already gathered, and usedBytes still marks the end
            // of the last accepted record.
            if (!DecodeEntry(&in, kind, &entry)) break;
            contents->entries.push_back(entry);
        }
        // Moves past the payload and its CRC: a commit at 100 has its payload at 104, so the next
        // record starts at 104 + 1 + 4 = 109.
        at = payloadAt + length + 4;
        contents->usedBytes = at;
    }
    if (headerSeen) return kJournalRead;
    // No header: a file cut short within its first record (or never
    // written, its bytes still zeros after a loss of power) held no change
    // yet; whole bytes that are no header are someone else's.
    bool zeros = true;
    // An empty file passes too, as the loop finds no byte to object to.
    for (char c : bytes) zeros = zeros && c == 0;
    if (zeros) return kJournalEmpty;
    if (bytes.size() < kJournalFrameBytes) return kJournalEmpty;
    Reader frame{bytes, 0, bytes.size()};
    const uint32_t length = frame.Number();
    // Only a plausible length running past the end counts as cut short: in a 20-byte file, 12
    // bytes remain beside the frame, so a length of 40 gives kJournalEmpty and one of 10
    // kJournalForeign.
    return length <= kJournalRecordMax && bytes.size() - kJournalFrameBytes < length ? kJournalEmpty
                                                                                     : kJournalForeign;
}
