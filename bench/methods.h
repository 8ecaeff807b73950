// methods.h: the decoders and CRC-32 routines the benchmark compares.
//
// Each method runs over one class of the corpus: every file's entry is
// decoded (or every original's CRC-32 computed) and checked against the
// CRC-32 the corpus carries, so a wrong result fails the run instead of
// posting a figure. With verify set, a run also compares every output byte
// with the original and checks that each decoder consumed exactly the
// entry's data; that pass runs once before anything is timed.
#ifndef GANTRY_BENCH_METHODS_H
#define GANTRY_BENCH_METHODS_H

#include <string>
#include <vector>

#include "bench/corpus.h"

namespace bench {

// The launcher's window and largest read: its output reaches the sink in
// pieces of this size, so zlib's output buffer and the CRC pieces match it.
constexpr uint32_t kPieceBytes = 0x8000;

// false with a message in *error when a result is wrong.
using MethodRun = bool (*)(const Corpus &corpus, const CorpusClass &cls, bool verify, std::string *error);

struct Method {
    const char *name;
    MethodRun run; // null: not in this build
};

// Prepares every method: the engine as the launcher sets it up (work
// buffers once, the discard write hook, raw layout) reading entriesPath from
// an open handle, which is read through once so that it sits in the page
// cache; zlib's raw inflater; libdeflate's decompressor.
bool SetUpMethods(const Corpus &corpus, const std::string &entriesPath, std::string *error);
void TearDownMethods();

// Decoding, each with the CRC-32 of the output, in this order: ExtractEntry,
// zlib, libdeflate. The first is the reference the ratios are taken to.
const std::vector<Method> &InflateMethods();
// CRC-32 over the originals in kPieceBytes pieces: Crc32Update, zlib's
// crc32, libdeflate_crc32.
const std::vector<Method> &CrcMethods();

// Index of zlib in both lists: the baseline of every ratio.
constexpr size_t kZlibMethod = 1;
constexpr size_t kEngineMethod = 0;

} // namespace bench

#endif // GANTRY_BENCH_METHODS_H
