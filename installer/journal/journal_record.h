// journal_record.h: the journal's file as bytes: the records a run appends
// before each change it makes, and the reading of them after a run that
// never reached its end (recovery.h).
//
// The file is a run of records, each
//
//     u32 length   the payload's bytes (at most kJournalRecordMax)
//     payload      u8 kind, then the kind's fields (below)
//     u32 crc      CRC-32 of the length and the payload
//
// all numbers little-endian, every text a u32 length and its UTF-8 bytes.
// The first record is the header (the product, its scope, the destination,
// install or uninstall); then one record per change, written before the
// change; last, when the run got that far, the commit. A record is appended
// whole by one write, so a run killed or a machine that lost power leaves at
// most its last record torn (cut short, or its bytes not all on the disk):
// its length runs past the end or its CRC fails, and it and anything after
// it are dropped. The change that record guarded was then never made.
#ifndef GANTRY_INSTALLER_JOURNAL_JOURNAL_RECORD_H
#define GANTRY_INSTALLER_JOURNAL_JOURNAL_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "installer/journal/journal.h"

// Which run wrote the journal, and for what: its first record.
struct JournalHeader {
    std::string id; // the product's id
    bool perUser = false;
    bool uninstall = false;
    std::string destination; // the install's folder, for the message
};

// The framing's own bytes, and the bound on one payload: the largest is a
// registry value's old data, which the record's reader also caps
// (kRecordMaxBytes in files/ is 16 MB; a value is far smaller).
constexpr uint32_t kJournalFrameBytes = 4 + 4; // length and CRC
constexpr uint32_t kJournalRecordMax = 1u << 20;
// The first text of the header, and the format's number: a file that does
// not begin with both is not a journal this library can read.
constexpr const char *kJournalMagic = "gantry-journal";
constexpr uint32_t kJournalVersion = 1;

// CRC-32 (the polynomial of zlib and the archive's entries) of `count` bytes.
uint32_t JournalCrc(const void *data, size_t count);

// One whole record of each kind, framed, ready to append.
std::string EncodeJournalHeader(const JournalHeader &header);
std::string EncodeJournalEntry(const JournalEntry &entry);
std::string EncodeJournalCommit();

// What a journal file holds.
enum JournalReadResult : int32_t {
    kJournalRead,    // a header, then entries (the torn tail dropped)
    kJournalEmpty,   // no whole record: the run was killed while writing its header, before any change
    kJournalForeign, // the first whole record is not a header of this format: not ours to read
};
struct JournalContents {
    JournalHeader header;
    std::vector<JournalEntry> entries; // in the order written
    bool committed = false;            // the commit record was written: the run's changes stand
    size_t usedBytes = 0;              // the whole records' bytes; the rest was torn
};
JournalReadResult DecodeJournal(const std::string &bytes, JournalContents *contents);

#endif // GANTRY_INSTALLER_JOURNAL_JOURNAL_RECORD_H
