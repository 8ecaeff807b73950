// corpus.h: the benchmark's corpus: files of three classes, each file also
// compressed into one raw entry the way gantry-pack writes it.
//
// A corpus lives in memory as two byte arrays, the original files one after
// the other and their raw entries one after the other (Deflate data, then the
// CRC-32 of the decoded bytes, little-endian), both in class order and, in a
// class, in file order. On disk (--write-corpus / --corpus) it is a folder of
// three files:
//
//   manifest.txt   "gantry-bench-corpus 1", then per class a line
//                  "class NAME COUNT" followed by COUNT lines
//                  "ORIGINAL_SIZE ENTRY_SIZE CRC32_HEX STORED PATH"
//   originals.bin  the original files, concatenated
//   entries.bin    the raw entries, concatenated; the engine reads this file
//
// Offsets follow from the sizes; ReadCorpus checks that the sizes add up,
// that every entry's trailer is its file's CRC-32 and that every original
// has that CRC-32, so a damaged or stale folder is refused.
#ifndef GANTRY_BENCH_CORPUS_H
#define GANTRY_BENCH_CORPUS_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/entry_layout.h"

namespace bench {

struct CorpusFile {
    std::string path;        // where the bytes came from, for the record
    uint64_t originalOffset; // in Corpus::originals
    uint32_t originalSize;
    uint64_t entryOffset; // in Corpus::entries
    uint32_t entrySize;   // Deflate data plus the trailer
    uint32_t crc;         // CRC-32 of the original
    bool stored;          // the Deflate data is stored blocks
};

struct CorpusClass {
    std::string name;
    std::vector<CorpusFile> files;
    uint64_t originalStart = 0; // first byte of the class in Corpus::originals
    uint64_t originalBytes = 0;
    uint64_t entryStart = 0; // first byte of the class in Corpus::entries
    uint64_t entryBytes = 0;
};

struct Corpus {
    std::vector<CorpusClass> classes;
    std::vector<uint8_t> originals;
    std::vector<uint8_t> entries;
    std::string entriesPath; // entries.bin when read from a folder, else empty
};

// The folder's file names.
constexpr const char *kManifestName = "manifest.txt";
constexpr const char *kOriginalsName = "originals.bin";
constexpr const char *kEntriesName = "entries.bin";

// Collects the three classes from this machine's files and compresses them.
// Only in builds with libdeflate (the compressor gantry-pack uses); false
// with a message in *error otherwise or when a class comes out empty.
bool BuildCorpus(Corpus *corpus, std::string *error);

bool WriteCorpus(const Corpus &corpus, const std::string &folder, std::string *error);
bool ReadCorpus(const std::string &folder, Corpus *corpus, std::string *error);

// Writes the entries array to a file (for the engine, which reads entries
// from an open file handle).
bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

} // namespace bench

#endif // GANTRY_BENCH_CORPUS_H
