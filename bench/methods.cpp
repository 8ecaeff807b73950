// methods.cpp: the launcher's engine, zlib and libdeflate, each run over a
// class of the corpus with the checks that make its figure trustworthy.
//
// The engine runs as the launcher runs it: the work buffers allocated once,
// no memory target, a write hook that takes every flush, raw entries read
// back to back from one open file handle through the platform layer. The
// hook discards the bytes, so what is measured is the launcher's own work:
// reading, decoding and the CRC-32 of every flush. zlib and libdeflate read
// the same entries from the same handle (zlib in reads of at most 32 KB as
// the launcher reads, libdeflate each entry in one read) and check the
// CRC-32 behind each, so every method does the same work around its decoder.
#include <zlib.h>

#include <cstring>

#if GANTRY_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "bench/methods.h"
#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/extract_entry.h"
#include "inflate/output.h"
#include "platform/constants.h"
#include "platform/platform.h"

namespace bench {

namespace {

constexpr int kRawDeflateWindowBits = -15; // zlib: 32 KB window, no wrapper
static_assert(kPieceBytes == kWindowSize, "the pieces are the launcher's flushes");
static_assert(kPieceBytes == kInputReadMax, "and its reads");

int32_t engineFile = -1;
z_stream zlibStream;
bool zlibReady = false;
uint8_t zlibPiece[kPieceBytes];
uint8_t zlibInput[kPieceBytes];
#if GANTRY_BENCH_HAVE_LIBDEFLATE
libdeflate_decompressor *decompressor = nullptr;
std::vector<uint8_t> libdeflateInput;  // room for the largest entry
std::vector<uint8_t> libdeflateOutput; // room for the largest file
#endif

// What the verifying write hook expects next.
const uint8_t *expectedNext = nullptr;
uint64_t expectedLeft = 0;
bool outputWrong = false;

int32_t GANTRY_CALL DiscardHook(int32_t, const void *, int32_t count) { return count; }

// Compares every flush with the original; the pieces must also keep to the
// hook contract (1 to 32768 bytes).
int32_t GANTRY_CALL VerifyHook(int32_t, const void *buffer, int32_t count) {
    if (count <= 0 || static_cast<uint32_t>(count) > kWindowSize ||
        static_cast<uint64_t>(count) > expectedLeft ||
        std::memcmp(buffer, expectedNext, static_cast<size_t>(count)) != 0) {
        outputWrong = true;
    } else {
        expectedNext += count;
        expectedLeft -= static_cast<uint64_t>(count);
    }
    return count;
}

bool Fail(std::string *error, const std::string &what, const CorpusFile &file) {
    *error = what + ": " + file.path;
    return false;
}

const uint8_t *Original(const Corpus &corpus, const CorpusFile &file) {
    return corpus.originals.data() + file.originalOffset;
}

// Puts the shared handle at the class's first entry.
bool SeekClass(const CorpusClass &cls, const char *method, std::string *error) {
    const int32_t start = static_cast<int32_t>(cls.entryStart);
    if (PlatFileSeek(engineFile, start, FILE_BEGIN) == start) return true;
    *error = std::string(method) + ": cannot seek the entries file";
    return false;
}

// Reads exactly count bytes from the shared handle.
bool ReadExactly(void *to, uint32_t count) {
    return count == 0 || PlatFileRead(engineFile, to, count) == static_cast<int32_t>(count);
}

uint32_t StoredCrc(const uint8_t *trailer) {
    return trailer[0] | (static_cast<uint32_t>(trailer[1]) << 8) | (static_cast<uint32_t>(trailer[2]) << 16) |
           (static_cast<uint32_t>(trailer[3]) << 24);
}

bool RunEngine(const Corpus &corpus, const CorpusClass &cls, bool verify, std::string *error) {
    if (!SeekClass(cls, "ExtractEntry", error)) return false;
    installContext.writeHook = verify ? VerifyHook : DiscardHook;
    bool ok = true;
    for (const CorpusFile &file : cls.files) {
        expectedNext = Original(corpus, file);
        expectedLeft = file.originalSize;
        outputWrong = false;
        uint32_t crcOut = ~file.crc;
        int32_t result = ExtractEntry(engineFile, 0, file.entrySize, &crcOut);
        if (result != 0 || installContext.errorCode != GANTRY_ERROR_NONE || installContext.abortRequested) {
            ok = Fail(error,
                      "ExtractEntry: result " + std::to_string(result) + ", errorCode " +
                          std::to_string(installContext.errorCode),
                      file);
            break;
        }
        if (crcOut != file.crc) {
            ok = Fail(error, "ExtractEntry: crcOut is not the stored CRC-32", file);
            break;
        }
        if (verify) {
            int64_t end = static_cast<int64_t>(file.entryOffset) + file.entrySize;
            if (outputWrong || expectedLeft != 0) {
                ok = Fail(error, "ExtractEntry: the output differs from the original", file);
                break;
            }
            if (decoderState.entryCrc != file.crc) {
                ok = Fail(error, "ExtractEntry: entryCrc is not the output's CRC-32", file);
                break;
            }
            if (PlatFileSeek(engineFile, 0, FILE_CURRENT) != end) {
                ok = Fail(error, "ExtractEntry: the source did not end at the entry's end", file);
                break;
            }
        }
    }
    installContext.writeHook = DiscardHook;
    return ok;
}

// zlib's streaming raw inflate into a 32 KB buffer, the CRC-32 over each
// piece it produces; input read in pieces of at most 32 KB as it is needed.
bool RunZlib(const Corpus &corpus, const CorpusClass &cls, bool verify, std::string *error) {
    if (!SeekClass(cls, "zlib", error)) return false;
    for (const CorpusFile &file : cls.files) {
        if (inflateReset(&zlibStream) != Z_OK) return Fail(error, "zlib: inflateReset", file);
        uint32_t unread = file.entrySize - kRawTrailerBytes;
        zlibStream.avail_in = 0;
        uLong crc = crc32(0, Z_NULL, 0);
        uint64_t produced = 0;
        int result = Z_OK;
        while (result == Z_OK) {
            if (zlibStream.avail_in == 0 && unread != 0) {
                uint32_t n = unread < kPieceBytes ? unread : kPieceBytes;
                if (!ReadExactly(zlibInput, n)) return Fail(error, "zlib: cannot read", file);
                zlibStream.next_in = zlibInput;
                zlibStream.avail_in = n;
                unread -= n;
            }
            zlibStream.next_out = zlibPiece;
            zlibStream.avail_out = kPieceBytes;
            result = inflate(&zlibStream, Z_NO_FLUSH);
            uInt n = kPieceBytes - zlibStream.avail_out;
            crc = crc32(crc, zlibPiece, n);
            if (verify && (produced + n > file.originalSize ||
                           std::memcmp(zlibPiece, Original(corpus, file) + produced, n) != 0))
                return Fail(error, "zlib: the output differs from the original", file);
            produced += n;
        }
        if (result != Z_STREAM_END) return Fail(error, "zlib: inflate " + std::to_string(result), file);
        if (zlibStream.avail_in != 0 || unread != 0)
            return Fail(error, "zlib: data left after the final block", file);
        uint8_t trailer[kRawTrailerBytes];
        if (!ReadExactly(trailer, kRawTrailerBytes)) return Fail(error, "zlib: cannot read", file);
        if (produced != file.originalSize || crc != StoredCrc(trailer))
            return Fail(error, "zlib: wrong size or CRC-32", file);
    }
    return true;
}

uint32_t ZlibCrc32(uLong crc, const uint8_t *data, uint32_t size) {
    return static_cast<uint32_t>(crc32(crc, data, size));
}

bool RunZlibCrc(const Corpus &corpus, const CorpusClass &cls, bool, std::string *error) {
    for (const CorpusFile &file : cls.files) {
        const uint8_t *data = Original(corpus, file);
        uint32_t crc = ZlibCrc32(0, nullptr, 0);
        for (uint32_t at = 0; at < file.originalSize; at += kPieceBytes) {
            uint32_t n = file.originalSize - at < kPieceBytes ? file.originalSize - at : kPieceBytes;
            crc = ZlibCrc32(crc, data + at, n);
        }
        if (crc != file.crc) return Fail(error, "zlib crc32: wrong CRC-32", file);
    }
    return true;
}

bool RunEngineCrc(const Corpus &corpus, const CorpusClass &cls, bool, std::string *error) {
    for (const CorpusFile &file : cls.files) {
        const uint8_t *data = Original(corpus, file);
        uint32_t crc = Crc32Update(nullptr, 0);
        for (uint32_t at = 0; at < file.originalSize; at += kPieceBytes) {
            uint32_t n = file.originalSize - at < kPieceBytes ? file.originalSize - at : kPieceBytes;
            crc = Crc32Update(data + at, n);
        }
        if (crc != file.crc) return Fail(error, "Crc32Update: wrong CRC-32", file);
    }
    return true;
}

#if GANTRY_BENCH_HAVE_LIBDEFLATE
// libdeflate's whole-buffer decompressor: each entry read in one piece,
// decoded into room for the whole file, then its CRC-32 over the output.
bool RunLibdeflate(const Corpus &corpus, const CorpusClass &cls, bool verify, std::string *error) {
    if (!SeekClass(cls, "libdeflate", error)) return false;
    for (const CorpusFile &file : cls.files) {
        if (!ReadExactly(libdeflateInput.data(), file.entrySize))
            return Fail(error, "libdeflate: cannot read", file);
        size_t inSize = file.entrySize - kRawTrailerBytes;
        size_t consumed = 0;
        size_t produced = 0;
        libdeflate_result result = libdeflate_deflate_decompress_ex(decompressor, libdeflateInput.data(),
                                                                    inSize, libdeflateOutput.data(),
                                                                    file.originalSize, &consumed, &produced);
        if (result != LIBDEFLATE_SUCCESS)
            return Fail(error, "libdeflate: result " + std::to_string(result), file);
        uint32_t crc = static_cast<uint32_t>(libdeflate_crc32(0, libdeflateOutput.data(), produced));
        if (produced != file.originalSize || crc != StoredCrc(libdeflateInput.data() + inSize))
            return Fail(error, "libdeflate: wrong size or CRC-32", file);
        if (verify && (consumed != inSize ||
                       std::memcmp(libdeflateOutput.data(), Original(corpus, file), produced) != 0))
            return Fail(error, "libdeflate: the output or the data consumed is wrong", file);
    }
    return true;
}

bool RunLibdeflateCrc(const Corpus &corpus, const CorpusClass &cls, bool, std::string *error) {
    for (const CorpusFile &file : cls.files) {
        const uint8_t *data = Original(corpus, file);
        uint32_t crc = 0;
        for (uint32_t at = 0; at < file.originalSize; at += kPieceBytes) {
            uint32_t n = file.originalSize - at < kPieceBytes ? file.originalSize - at : kPieceBytes;
            crc = static_cast<uint32_t>(libdeflate_crc32(crc, data + at, n));
        }
        if (crc != file.crc) return Fail(error, "libdeflate_crc32: wrong CRC-32", file);
    }
    return true;
}
#endif

} // namespace

bool SetUpMethods(const Corpus &corpus, const std::string &entriesPath, std::string *error) {
    // The launcher's set-up for its own extractions, less the window and the
    // payload header: buffers once, output through the write hook, raw
    // layout, no progress or volume hook.
    AllocWorkBuffers();
    if (!decoderState.window || !decoderState.inputBuffer || !decoderState.crcTable) {
        *error = "AllocWorkBuffers could not allocate the work buffers";
        return false;
    }
    installContext.memoryTarget = nullptr;
    decoderState.memoryLimit = nullptr;
    installContext.writeHook = DiscardHook;
    installContext.headerFlags = 0;
    installContext.progressHook = nullptr;
    volumeHook = nullptr;

    engineFile = PlatFileOpen(entriesPath.c_str(), OF_READ);
    if (engineFile < 0) {
        *error = "cannot open " + entriesPath;
        return false;
    }
    // One read through the file brings it into the page cache and proves it
    // holds the corpus's entries.
    std::vector<uint8_t> piece(kPieceBytes);
    size_t at = 0;
    for (;;) {
        int32_t n = PlatFileRead(engineFile, piece.data(), kPieceBytes);
        if (n <= 0) break;
        if (at + static_cast<size_t>(n) > corpus.entries.size() ||
            std::memcmp(piece.data(), corpus.entries.data() + at, static_cast<size_t>(n)) != 0)
            break;
        at += static_cast<size_t>(n);
    }
    if (at != corpus.entries.size() ||
        PlatFileSeek(engineFile, 0, FILE_END) != static_cast<int32_t>(corpus.entries.size())) {
        *error = entriesPath + " does not hold the corpus's entries";
        return false;
    }

    if (inflateInit2(&zlibStream, kRawDeflateWindowBits) != Z_OK) {
        *error = "zlib: inflateInit2 failed";
        return false;
    }
    zlibReady = true;

#if GANTRY_BENCH_HAVE_LIBDEFLATE
    decompressor = libdeflate_alloc_decompressor();
    if (!decompressor) {
        *error = "libdeflate: cannot allocate a decompressor";
        return false;
    }
    uint32_t largest = 0;
    uint32_t largestEntry = 0;
    for (const CorpusClass &cls : corpus.classes)
        for (const CorpusFile &file : cls.files) {
            if (file.originalSize > largest) largest = file.originalSize;
            if (file.entrySize > largestEntry) largestEntry = file.entrySize;
        }
    libdeflateInput.assign(largestEntry, 0);
    libdeflateOutput.assign(largest, 0);
#endif
    return true;
}

void TearDownMethods() {
    if (engineFile >= 0) PlatFileClose(engineFile);
    engineFile = -1;
    FreeWorkBuffers();
    if (zlibReady) inflateEnd(&zlibStream);
    zlibReady = false;
#if GANTRY_BENCH_HAVE_LIBDEFLATE
    if (decompressor) libdeflate_free_decompressor(decompressor);
    decompressor = nullptr;
#endif
}

const std::vector<Method> &InflateMethods() {
    static const std::vector<Method> methods = {
        {"ExtractEntry", RunEngine},
        {"zlib", RunZlib},
#if GANTRY_BENCH_HAVE_LIBDEFLATE
        {"libdeflate", RunLibdeflate},
#else
        {"libdeflate", nullptr},
#endif
    };
    return methods;
}

const std::vector<Method> &CrcMethods() {
    static const std::vector<Method> methods = {
        {"Crc32Update", RunEngineCrc},
        {"zlib crc32", RunZlibCrc},
#if GANTRY_BENCH_HAVE_LIBDEFLATE
        {"libdeflate_crc32", RunLibdeflateCrc},
#else
        {"libdeflate_crc32", nullptr},
#endif
    };
    return methods;
}

} // namespace bench
