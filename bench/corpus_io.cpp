// corpus_io.cpp: the corpus folder written by the host program and read by
// both programs (the Windows one cannot collect and compress a corpus: the
// files are the host's and libdeflate has no Windows build here).
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/corpus.h"

namespace bench {

namespace {

// ReadCorpus takes this word with >>, which stops at whitespace, so it must stay free of spaces.
constexpr const char *kManifestMagic = "gantry-bench-corpus";
constexpr int kManifestVersion = 1; // bumped whenever the folder's layout changes

// An empty folder gives the bare name, and so the current directory. A separator already at the
// end is kept: "out" and "out/" both lead to "out/name".
std::string Join(const std::string &folder, const char *name) {
    if (folder.empty()) return name;
    char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    return folder + "/" + name;
}

// Finds the size by seeking to the end, then fills the buffer with a single read. An empty file
// succeeds with an empty vector; on failure *bytes may already have been resized.
bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg reports failure as -1, so this test has to come before the cast to size_t, which would
    // turn it into a huge size.
    if (size < 0) {
        *error = "cannot size " + path;
        return false;
    }
    bytes->resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char *>(bytes->data()), size)) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

// Built byte by byte, so neither alignment nor the machine's byte order matters: 78 56 34 12 gives
// 0x12345678. The cast before each shift keeps a top byte of 0x80 or more out of the sign bit of
// an int.
uint32_t Le32(const uint8_t *p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// zlib's crc32 takes a 32-bit length: large buffers go in pieces.
uint32_t Crc32Of(const uint8_t *data, uint64_t size) {
    // 1 GiB fits zlib's uInt: a buffer of 2.5 GiB goes as 1, 1 and 0.5 GiB, each call carrying on
    // from the CRC of the one before.
    constexpr uint64_t kPiece = 1u << 30;
    uLong crc = crc32(0, Z_NULL, 0);
    while (size > 0) {
        uInt n = static_cast<uInt>(size < kPiece ? size : kPiece);
        crc = crc32(crc, data, n);
        data += n;
        size -= n;
    }
    return static_cast<uint32_t>(crc);
}

} // namespace

#if !GANTRY_BENCH_CAN_BUILD_CORPUS
bool BuildCorpus(Corpus *corpus, std::string *error) {
    *corpus = Corpus();
    *error = "this build cannot collect a corpus (that needs the host build with libdeflate); "
             "pass --corpus DIR with a folder that gantry-bench --write-corpus DIR wrote";
    return false;
}
#endif

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // With no bytes the write is skipped, but opening the stream has already created or emptied
    // the file.
    if (out && !bytes.empty())
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what the stream still buffers, so a full disk may show only here; the state
    // is tested after it for that reason.
    out.close();
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// The manifest holds sizes but no offsets: ReadCorpus rebuilds those by adding up sizes, so
// classes and files must be listed in the order of their bytes in the two data files. The class
// name is read back with >> and must be one word; the path comes last on its line because it may
// contain spaces.
bool WriteCorpus(const Corpus &corpus, const std::string &folder, std::string *error) {
    std::ostringstream manifest;
    manifest << kManifestMagic << ' ' << kManifestVersion << '\n';
    for (const CorpusClass &cls : corpus.classes) {
        manifest << "class " << cls.name << ' ' << cls.files.size() << '\n';
        for (const CorpusFile &file : cls.files) {
            // Eight hex digits and the terminating NUL.
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08" PRIx32, file.crc);
            manifest << file.originalSize << ' ' << file.entrySize << ' ' << crc << ' '
                     << (file.stored ? 1 : 0) << ' ' << file.path << '\n';
        }
    }
    std::string text = manifest.str();
    // The && chain stops at the first failure, so the manifest is written only after both data
    // files have succeeded.
    return WriteFileBytes(Join(folder, kOriginalsName), corpus.originals, error) &&
           WriteFileBytes(Join(folder, kEntriesName), corpus.entries, error) &&
           WriteFileBytes(Join(folder, kManifestName), std::vector<uint8_t>(text.begin(), text.end()), error);
}

// Parses the manifest into classes and files with their offsets, then loads both data files and
// checks them against it. After a failure *corpus may be partly filled and must not be used.
bool ReadCorpus(const std::string &folder, Corpus *corpus, std::string *error) {
    *corpus = Corpus();
    std::string manifestPath = Join(folder, kManifestName);
    std::ifstream manifest(manifestPath);
    std::string magic;
    int version = 0;
    if (!(manifest >> magic >> version) || magic != kManifestMagic) {
        *error = manifestPath + ": not a benchmark corpus manifest";
        return false;
    }
    if (version != kManifestVersion) {
        *error = manifestPath + ": corpus version " + std::to_string(version) + ", this program reads " +
                 std::to_string(kManifestVersion) + "; write the corpus again";
        return false;
    }

    // Running totals that serve as offsets: entries of 100 and 250 bytes get offsets 0 and 100 and
    // leave entryAt at 350.
    uint64_t originalAt = 0;
    uint64_t entryAt = 0;
    std::string word;
    // Each class consumes exactly its counted file lines, so the next word must be "class" again;
    // a wrong count shows up as an error here or in the file line.
    while (manifest >> word) {
        size_t count = 0;
        CorpusClass cls;
        if (word != "class" || !(manifest >> cls.name >> count)) {
            *error = manifestPath + ": expected a class line";
            return false;
        }
        cls.originalStart = originalAt;
        cls.entryStart = entryAt;
        for (size_t i = 0; i < count; ++i) {
            CorpusFile file;
            std::string crcText;
            int stored = 0;
            if (!(manifest >> file.originalSize >> file.entrySize >> crcText >> stored)) {
                *error = manifestPath + ": bad file line in class " + cls.name;
                return false;
            }
            // Takes the rest of the line, so spaces in the path survive; only the one separating
            // space is removed.
            std::getline(manifest, file.path);
            if (!file.path.empty() && file.path[0] == ' ') file.path.erase(0, 1);
            char *end = nullptr;
            unsigned long crc = std::strtoul(crcText.c_str(), &end, 16);
            // strtoul must have consumed the whole word. The range test matters where unsigned
            // long is wider than 32 bits.
            if (crcText.empty() || *end != '\0' || crc > 0xFFFFFFFFul) {
                *error = manifestPath + ": bad CRC-32 in class " + cls.name;
                return false;
            }
            file.crc = static_cast<uint32_t>(crc);
            file.stored = stored != 0;
            file.originalOffset = originalAt;
            file.entryOffset = entryAt;
            // Without this, the trailer's address computed below, offset + size -
            // kRawTrailerBytes, would fall before the entry's start.
            if (file.entrySize < kRawTrailerBytes) {
                *error = manifestPath + ": entry smaller than its trailer: " + file.path;
                return false;
            }
            originalAt += file.originalSize;
            entryAt += file.entrySize;
            cls.files.push_back(file);
        }
        cls.originalBytes = originalAt - cls.originalStart;
        cls.entryBytes = entryAt - cls.entryStart;
        corpus->classes.push_back(std::move(cls));
    }
    if (corpus->classes.empty()) {
        *error = manifestPath + ": no classes";
        return false;
    }

    if (!ReadFileBytes(Join(folder, kOriginalsName), &corpus->originals, error) ||
        !ReadFileBytes(Join(folder, kEntriesName), &corpus->entries, error))
        return false;
    // Equal totals keep every offset and size taken from the manifest within the loaded buffers,
    // which the pointer arithmetic below relies on.
    if (corpus->originals.size() != originalAt || corpus->entries.size() != entryAt) {
        *error = folder + ": the data files do not match the manifest's sizes";
        return false;
    }
    for (const CorpusClass &cls : corpus->classes) {
        for (const CorpusFile &file : cls.files) {
            const uint8_t *trailer =
                corpus->entries.data() + file.entryOffset + file.entrySize - kRawTrailerBytes;
            // The manifest's CRC must match both the entry's trailer and the original bytes. The
            // compressed data itself is not decoded here; that is left to the benchmark's verify
            // pass.
            if (Le32(trailer) != file.crc ||
                Crc32Of(corpus->originals.data() + file.originalOffset, file.originalSize) != file.crc) {
                *error = folder + ": CRC-32 does not match for " + file.path;
                return false;
            }
        }
    }
    // A path here tells main that the entries already lie in a file, so it writes no temporary
    // one.
    corpus->entriesPath = Join(folder, kEntriesName);
    return true;
}

} // namespace bench
