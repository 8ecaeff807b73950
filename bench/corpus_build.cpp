// corpus_build.cpp: collects the benchmark corpus from this machine's files
// and compresses it as gantry-pack does (host build, with libdeflate).
//
// Three classes stand for what an installer carries: Windows program files
// (Wine's own PE DLLs), text (licences, documentation, man pages) and data
// that is already compressed (.png, .jar, .gz). The selection is a fixed
// rule, so the same machine always yields the same corpus: each source's
// regular files (symbolic links skipped) are ordered by a hash of their path
// (an even spread over names, unlike alphabetical order, which would fill a
// class from the first letters), then taken in that order while they fit the
// per-file cap, the source's cap and the class's cap. Each file becomes one
// raw entry: Deflate data from libdeflate at level 12, or stored blocks when
// those are not larger, then the file's CRC-32.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/corpus.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMegabyte = 1000000; // sizes and throughputs are in decimal megabytes

// gantry-pack's level: libdeflate's slowest and strongest.
constexpr int kPackLevel = 12;

// Stored blocks: a header byte (BFINAL, BTYPE 00, padding), LEN and NLEN
// (16 bits each), then at most 65535 bytes.
constexpr uint64_t kStoredBlockMax = 0xFFFF;
constexpr uint64_t kStoredBlockOverhead = 1 + 2 + 2;

// Largest file taken into any class: entries and offsets are 32-bit.
constexpr uint64_t kEntryMax = 0x7FFFFFFF;

enum class Kind {
    kPe,      // a Windows PE image: "MZ", then "PE\0\0" where e_lfanew points
    kText,    // no NUL byte
    kManPage, // a gzip file whose contents are text; the contents are taken
    kAsIs,    // any contents
};

struct Source {
    const char *root;
    std::vector<const char *> extensions; // lower case, with the dot; empty: any name
    Kind kind;
    uint64_t cap; // at most this many bytes from this source
};

struct ClassSpec {
    const char *name;
    uint64_t cap;     // the class's total
    uint64_t fileCap; // largest single file
    std::vector<Source> sources;
};

// The 64-bit sources come first with a share of the class: on machines
// without them the 32-bit source fills the whole class.
const std::vector<ClassSpec> &ClassSpecs() {
    static const std::vector<ClassSpec> specs = {
        {"pe",
         20 * kMegabyte,
         4 * kMegabyte,
         {{"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", {}, Kind::kPe, 6 * kMegabyte},
          {"/usr/lib/i386-linux-gnu/wine/i386-windows", {}, Kind::kPe, 20 * kMegabyte}}},
        {"text",
         10 * kMegabyte,
         1 * kMegabyte,
         {{"/usr/share/common-licenses", {}, Kind::kText, 1 * kMegabyte},
          {"/usr/share/doc", {".txt", ".html", ".htm"}, Kind::kText, 5 * kMegabyte},
          {"/usr/share/man", {".gz"}, Kind::kManPage, 10 * kMegabyte}}},
        {"compressed",
         5 * kMegabyte,
         1 * kMegabyte,
         {{"/usr/share", {".png"}, Kind::kAsIs, 2 * kMegabyte},
          {"/usr/share", {".jar"}, Kind::kAsIs, 1500000},
          {"/usr/share", {".gz"}, Kind::kAsIs, 5 * kMegabyte}}},
    };
    return specs;
}

// FNV-1a, 64 bits: a fixed, well-spread order of paths.
uint64_t PathHash(const std::string &path) {
    uint64_t hash = 0xCBF29CE484222325ull; // FNV offset basis
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 0x100000001B3ull; // FNV prime
    }
    return hash;
}

bool HasExtension(const std::string &name, const std::vector<const char *> &extensions) {
    if (extensions.empty()) return true;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char *extension : extensions) {
        std::string ext = extension;
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return true;
    }
    return false;
}

// The source's regular files in hash order; a missing root gives none.
std::vector<std::string> Candidates(const Source &source) {
    std::vector<std::pair<uint64_t, std::string>> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(source.root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statError;
        if (!fs::is_regular_file(it->symlink_status(statError)) || statError) continue;
        std::string path = it->path().string();
        if (!HasExtension(it->path().filename().string(), source.extensions)) continue;
        found.emplace_back(PathHash(path), path);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto &item : found) paths.push_back(std::move(item.second));
    return paths;
}

bool ReadWhole(const std::string &path, uint64_t limit, std::vector<uint8_t> *bytes) {
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    if (ec || size == 0 || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    bytes->resize(static_cast<size_t>(size));
    return static_cast<bool>(
        in.read(reinterpret_cast<char *>(bytes->data()), static_cast<std::streamsize>(size)));
}

// The first gzip member's contents, or false when they do not decode or
// exceed limit.
bool Gunzip(const std::vector<uint8_t> &packed, uint64_t limit, std::vector<uint8_t> *out) {
    constexpr int kGzipWindowBits = 15 + 16; // 32 KB window, gzip wrapper
    z_stream stream = {};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
    out->clear();
    stream.next_in = const_cast<Bytef *>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    uint8_t chunk[1 << 15];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out->insert(out->end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        if (out->size() > limit) result = Z_BUF_ERROR;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && !out->empty();
}

bool IsPe(const std::vector<uint8_t> &bytes) {
    constexpr size_t kLfanewAt = 0x3C; // e_lfanew in the DOS header
    if (bytes.size() < kLfanewAt + 4 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    uint32_t at = bytes[kLfanewAt] | (bytes[kLfanewAt + 1] << 8) | (bytes[kLfanewAt + 2] << 16) |
                  (static_cast<uint32_t>(bytes[kLfanewAt + 3]) << 24);
    return at <= bytes.size() - 4 && bytes[at] == 'P' && bytes[at + 1] == 'E' && bytes[at + 2] == 0 &&
           bytes[at + 3] == 0;
}

bool IsText(const std::vector<uint8_t> &bytes) {
    return std::find(bytes.begin(), bytes.end(), 0) == bytes.end();
}

// One file's contents as the class takes them, or false when it does not
// belong.
bool Contents(const std::string &path, const Source &source, uint64_t fileCap, std::vector<uint8_t> *bytes) {
    switch (source.kind) {
    case Kind::kPe: return ReadWhole(path, fileCap, bytes) && IsPe(*bytes);
    case Kind::kText: return ReadWhole(path, fileCap, bytes) && IsText(*bytes);
    case Kind::kManPage: {
        std::vector<uint8_t> packed;
        return ReadWhole(path, fileCap, &packed) && Gunzip(packed, fileCap, bytes) && IsText(*bytes);
    }
    case Kind::kAsIs: return ReadWhole(path, fileCap, bytes);
    }
    return false;
}

uint64_t StoredSize(uint64_t size) {
    uint64_t blocks = size == 0 ? 1 : (size + kStoredBlockMax - 1) / kStoredBlockMax;
    return size + blocks * kStoredBlockOverhead;
}

void AppendStored(const uint8_t *data, size_t size, std::vector<uint8_t> *out) {
    size_t at = 0;
    do {
        size_t length = std::min<size_t>(size - at, kStoredBlockMax);
        bool final = at + length == size;
        out->push_back(final ? 1 : 0); // BFINAL in bit 0, BTYPE 00, padding
        out->push_back(static_cast<uint8_t>(length));
        out->push_back(static_cast<uint8_t>(length >> 8));
        out->push_back(static_cast<uint8_t>(~length));
        out->push_back(static_cast<uint8_t>(~length >> 8));
        out->insert(out->end(), data + at, data + at + length);
        at += length;
    } while (at < size);
}

// The raw entry of one file: Deflate data (libdeflate's, unless stored blocks
// are not larger), then the CRC-32, little-endian.
void EncodeRawEntry(libdeflate_compressor *compressor, const std::vector<uint8_t> &data,
                    std::vector<uint8_t> *entry, bool *stored, uint32_t *crc) {
    uint64_t storedSize = StoredSize(data.size());
    // One byte less than the stored form: libdeflate returns 0 when its
    // output would not be smaller, and the stored form is taken.
    std::vector<uint8_t> compressed(static_cast<size_t>(storedSize - 1));
    size_t produced = libdeflate_deflate_compress(compressor, data.data(), data.size(), compressed.data(),
                                                  compressed.size());
    entry->clear();
    if (produced == 0) {
        *stored = true;
        AppendStored(data.data(), data.size(), entry);
    } else {
        *stored = false;
        compressed.resize(produced);
        entry->swap(compressed);
    }
    *crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    for (int shift = 0; shift < 32; shift += 8) entry->push_back(static_cast<uint8_t>(*crc >> shift));
}

struct Picked {
    std::string path;
    size_t cls;
    std::vector<uint8_t> data;
    std::vector<uint8_t> entry;
    bool stored = false;
    uint32_t crc = 0;
};

} // namespace

bool BuildCorpus(Corpus *corpus, std::string *error) {
    *corpus = Corpus();
    std::vector<Picked> picked;
    const std::vector<ClassSpec> &specs = ClassSpecs();
    for (size_t c = 0; c < specs.size(); ++c) {
        const ClassSpec &spec = specs[c];
        uint64_t classTotal = 0;
        for (const Source &source : spec.sources) {
            uint64_t sourceTotal = 0;
            for (const std::string &path : Candidates(source)) {
                uint64_t room = std::min(spec.cap - classTotal, source.cap - sourceTotal);
                if (room == 0) break;
                Picked item;
                uint64_t fileCap = std::min({spec.fileCap, room, kEntryMax});
                if (!Contents(path, source, fileCap, &item.data)) continue;
                if (item.data.size() > fileCap) continue;
                item.path = path;
                item.cls = c;
                sourceTotal += item.data.size();
                classTotal += item.data.size();
                picked.push_back(std::move(item));
            }
        }
        if (classTotal == 0) {
            *error = std::string("no files found for the class ") + spec.name;
            return false;
        }
    }

    // Level 12 is slow; the files are independent, so they are compressed in
    // parallel. The result does not depend on the number of threads.
    std::atomic<size_t> next(0);
    unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    std::atomic<bool> failed(false);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            libdeflate_compressor *compressor = libdeflate_alloc_compressor(kPackLevel);
            if (!compressor) {
                failed = true;
                return;
            }
            for (size_t i = next++; i < picked.size(); i = next++)
                EncodeRawEntry(compressor, picked[i].data, &picked[i].entry, &picked[i].stored,
                               &picked[i].crc);
            libdeflate_free_compressor(compressor);
        });
    }
    for (std::thread &worker : workers) worker.join();
    if (failed) {
        *error = "libdeflate could not allocate a compressor";
        return false;
    }

    for (size_t c = 0; c < specs.size(); ++c) {
        CorpusClass cls;
        cls.name = specs[c].name;
        cls.originalStart = corpus->originals.size();
        cls.entryStart = corpus->entries.size();
        for (Picked &item : picked) {
            if (item.cls != c) continue;
            CorpusFile file;
            file.path = item.path;
            file.originalOffset = corpus->originals.size();
            file.originalSize = static_cast<uint32_t>(item.data.size());
            file.entryOffset = corpus->entries.size();
            file.entrySize = static_cast<uint32_t>(item.entry.size());
            file.crc = item.crc;
            file.stored = item.stored;
            corpus->originals.insert(corpus->originals.end(), item.data.begin(), item.data.end());
            corpus->entries.insert(corpus->entries.end(), item.entry.begin(), item.entry.end());
            std::vector<uint8_t>().swap(item.data);
            std::vector<uint8_t>().swap(item.entry);
            cls.files.push_back(file);
        }
        cls.originalBytes = corpus->originals.size() - cls.originalStart;
        cls.entryBytes = corpus->entries.size() - cls.entryStart;
        corpus->classes.push_back(std::move(cls));
    }
    if (corpus->entries.size() > kEntryMax) {
        *error = "the corpus's entries exceed 2 GB";
        return false;
    }
    return true;
}

} // namespace bench
