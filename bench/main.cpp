// main.cpp: gantry-bench, the throughput benchmark of the launcher's
// decompression engine and its CRC-32 against zlib and libdeflate.
//
// One run: load or build the corpus, check every method's output once, then
// time every method on every class, interleaved (repetition by repetition,
// class by class, the methods in an order that rotates with the repetition),
// so that a change in the machine's speed during the run touches all methods
// alike. A sample repeats its class enough times to last at least
// --min-sample-ms. Figures are megabytes (10^6 bytes) of decoded output per
// second: the median and the best of the repetitions, and the median's ratio
// to zlib's median. The last line, alone, is the summary a script reads:
//   inflate_vs_zlib=R crc_vs_zlib=R
// (overall medians: ExtractEntry over zlib inflate + crc32, Crc32Update over
// zlib's crc32).
//
// Exit status: 0 done; 1 a method produced a wrong result; 2 bad arguments
// or no usable corpus.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if GANTRY_BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "bench/corpus.h"
#include "bench/methods.h"
#include "engine_id.h"

#ifndef GANTRY_BENCH_BUILD_TYPE
// Used when the build passes no value; it only appears in the header line of the report.
#define GANTRY_BENCH_BUILD_TYPE "unknown"
#endif
#ifndef GANTRY_BENCH_DEFAULT_STUB
#define GANTRY_BENCH_DEFAULT_STUB "gantry-stub.exe"
#endif

namespace {

using bench::Corpus;
using bench::CorpusClass;
using bench::Method;

constexpr int kExitOk = 0;
constexpr int kExitWrongResult = 1;
constexpr int kExitUsage = 2;

constexpr int kDefaultReps = 7;
constexpr int kDefaultMinSampleMs = 50; // well above the timer's resolution and scheduling noise
// Also the count used when the calibration pass was too short for the clock to measure.
constexpr int kMaxPasses = 10000;       // bound on the repeats of one sample
constexpr double kMegabyte = 1e6;

// Empty strings mean "not given": without corpusFolder the corpus is built, without writeFolder
// the benchmark runs, and without tempFolder the environment decides.
struct Options {
    int reps = kDefaultReps;
    int minSampleMs = kDefaultMinSampleMs;
    std::string corpusFolder; // --corpus
    std::string writeFolder;  // --write-corpus
    std::string stubPath = GANTRY_BENCH_DEFAULT_STUB;
    std::string tempFolder;  // --temp
    bool verifyOnly = false; // --verify-only
};

const char kUsage[] =
    "usage: gantry-bench [--corpus DIR | --write-corpus DIR] [--reps N] [--min-sample-ms N]\n"
    "                    [--stub PATH] [--temp DIR] [--verify-only]\n"
    "  --write-corpus DIR  collect and compress the corpus from this machine into DIR, then exit\n"
    "  --corpus DIR        benchmark the corpus in DIR (as --write-corpus left it)\n"
    "                      (default: collect the corpus now; needs libdeflate)\n"
    "  --reps N            timed repetitions (default 7)\n"
    "  --min-sample-ms N   shortest timed sample; short classes repeat (default 50)\n"
    "  --stub PATH         the launcher whose size is reported (default: the win32 build's)\n"
    "  --temp DIR          where the entries file goes when the corpus is collected now\n"
    "  --verify-only       check every method's output on the corpus, time nothing\n";

// Accepts only a whole decimal number within [low, high] and leaves *value alone otherwise. "12x"
// fails because parsing stops at the x, and an empty text needs its own test because strtol then
// leaves end on the terminator. A number too large for long is clamped by strtol and then fails
// the bounds.
bool ParseInt(const char *text, int low, int high, int *value) {
    char *end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (!*text || *end || parsed < low || parsed > high) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// False makes main print the usage text and exit with kExitUsage, for --help as well as for
// errors. When an option is given twice, the later value wins.
bool ParseOptions(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Looked up for every argument, but consumed only after the options that take no value
        // have been handled.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") return false;
        if (arg == "--verify-only") {
            options->verifyOnly = true;
            continue;
        }
        if (!value) {
            std::fprintf(stderr, "gantry-bench: %s needs a value\n", arg.c_str());
            return false;
        }
        // Steps over the value, so that the loop's own increment lands on the next option.
        ++i;
        if (arg == "--reps") {
            if (!ParseInt(value, 1, 1000, &options->reps)) return false;
        } else if (arg == "--min-sample-ms") {
            if (!ParseInt(value, 1, 60000, &options->minSampleMs)) return false;
        } else if (arg == "--corpus") {
            options->corpusFolder = value;
        } else if (arg == "--write-corpus") {
            options->writeFolder = value;
        } else if (arg == "--stub") {
            options->stubPath = value;
        } else if (arg == "--temp") {
            options->tempFolder = value;
        } else {
            std::fprintf(stderr, "gantry-bench: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    if (!options->corpusFolder.empty() && !options->writeFolder.empty()) {
        std::fprintf(stderr, "gantry-bench: --corpus and --write-corpus exclude each other\n");
        return false;
    }
    return true;
}

const char *Target() {
#if defined(_WIN32)
    return "win32";
#else
    return "host";
#endif
}

// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature. The
// inner #if is nested because a preprocessor without __has_feature could not parse the call in the
// same condition as the defined test.
bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The steady clock counts in whole ticks; converting to a double-based duration keeps the
// fractions of a second.
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times `passes` runs of a method over a class; negative when a run failed
// (the message is in *error).
double TimeSample(const Method &method, const Corpus &corpus, const CorpusClass &cls, int passes,
                  std::string *error) {
    // The clock is read once before and once after all passes, so its cost is not repeated in each
    // of them. The runs get verify = false, which leaves the byte comparisons out of the timing;
    // their CRC checks remain.
    auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p)
        if (!method.run(corpus, cls, false, error)) return -1;
    return Seconds(std::chrono::steady_clock::now() - start);
}

// Takes a copy because sorting must not reorder the caller's values, which are indexed by
// repetition. {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5. The list must not be empty, which the
// lower limit of 1 on --reps ensures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The values are rates, so the best is the highest. Like Median, it needs at least one value.
double Best(const std::vector<double> &values) { return *std::max_element(values.begin(), values.end()); }

// One group of methods (decoders or CRCs): per class and method the rate
// (MB/s) of every repetition, and the per-pass time that makes up the
// overall figure.
struct Results {
    // Not owned: it points to one of the static lists from InflateMethods or CrcMethods. The other
    // members start empty. Calibrate fills passes, StartResults sizes the rest, TimeClass fills in
    // the repetitions, and FinishResults derives overall from passSeconds.
    const std::vector<Method> *methods;
    std::vector<std::vector<int>> passes;                // [class][method]
    // Stays 0 for a method that is not available in this build.
    std::vector<std::vector<std::vector<double>>> rates; // [class][method][rep]
    std::vector<std::vector<double>> overall;            // [method][rep]
    // Holds the time of one pass over each class, added up, however many passes the samples took.
    std::vector<std::vector<double>> passSeconds;        // [method][rep], all classes
};

// A method left out of the build keeps its place in the list with a null run, so the indexes and
// the table columns are the same in every build.
bool Available(const Method &method) { return method.run != nullptr; }

// Untimed checking pass with every byte compared; false with a message.
bool Verify(const Corpus &corpus, const std::vector<Method> &methods, std::string *error) {
    // Stops at the first failure, so *error describes that one.
    for (const CorpusClass &cls : corpus.classes)
        for (const Method &method : methods)
            if (Available(method) && !method.run(corpus, cls, true, error)) return false;
    return true;
}

// One untimed-for-the-figures pass per class and method (it warms the
// caches) whose time sets how many passes make a sample.
bool Calibrate(const Corpus &corpus, int minSampleMs, Results *results, std::string *error) {
    const std::vector<Method> &methods = *results->methods;
    // Methods that are not available keep a count of 1.
    results->passes.assign(corpus.classes.size(), std::vector<int>(methods.size(), 1));
    for (size_t c = 0; c < corpus.classes.size(); ++c) {
        for (size_t m = 0; m < methods.size(); ++m) {
            if (!Available(methods[m])) continue;
            double seconds = TimeSample(methods[m], corpus, corpus.classes[c], 1, error);
            if (seconds < 0) return false;
            double wanted = minSampleMs / 1000.0;
            // For a 50 ms sample, a pass of 12 ms gives ceil(4.17) = 5 passes, and one of 80 ms
            // gives 1.
            double passes = seconds > 0 ? std::ceil(wanted / seconds) : kMaxPasses;
            // The limits are applied while the number is still a double, since converting one too
            // large for an int is undefined.
            results->passes[c][m] = static_cast<int>(std::min<double>(std::max(passes, 1.0), kMaxPasses));
        }
    }
    return true;
}

// Sizes the tables for the given number of repetitions. The zeros in passSeconds matter, because
// TimeClass adds to them class by class; it must therefore run once, before the first repetition.
void StartResults(const Corpus &corpus, int reps, Results *results) {
    size_t methods = results->methods->size();
    results->rates.assign(corpus.classes.size(),
                          std::vector<std::vector<double>>(methods, std::vector<double>(reps, 0)));
    results->overall.assign(methods, std::vector<double>(reps, 0));
    results->passSeconds.assign(methods, std::vector<double>(reps, 0));
}

// One repetition of one class for a group; the order of the methods rotates
// with the repetition.
bool TimeClass(const Corpus &corpus, size_t c, int rep, Results *results, std::string *error) {
    const std::vector<Method> &methods = *results->methods;
    const CorpusClass &cls = corpus.classes[c];
    for (size_t k = 0; k < methods.size(); ++k) {
        // With three methods, repetition 0 runs 0, 1, 2, repetition 1 runs 1, 2, 0, and repetition
        // 3 is back at 0, 1, 2. Unavailable methods keep their slot in the rotation and are
        // skipped below.
        size_t m = (k + static_cast<size_t>(rep)) % methods.size();
        if (!Available(methods[m])) continue;
        int passes = results->passes[c][m];
        double seconds = TimeSample(methods[m], corpus, cls, passes, error);
        if (seconds < 0) return false;
        // Dividing by the pass count makes methods with different counts comparable: a class of 20
        // MB done 5 times in 0.5 s takes 0.1 s per pass, so its rate is 200 MB/s.
        double perPass = seconds / passes;
        results->rates[c][m][rep] = perPass > 0 ? cls.originalBytes / kMegabyte / perPass : 0;
        // Adds the time of one pass, not of the sample; otherwise a short class repeated many
        // times would outweigh a long one in the overall figure.
        results->passSeconds[m][rep] += perPass;
    }
    return true;
}

// Needs passSeconds from every class and repetition, so it runs after the timing loop. The overall
// rate is all bytes over all time, not a mean of class rates: 10 MB at 100 MB/s and 10 MB at 400
// MB/s take 0.125 s together, which is 160 MB/s and not 250.
void FinishResults(const Corpus &corpus, int reps, Results *results) {
    uint64_t total = 0;
    for (const CorpusClass &cls : corpus.classes) total += cls.originalBytes;
    for (size_t m = 0; m < results->methods->size(); ++m)
        for (int r = 0; r < reps; ++r) {
            // Zero for a method that never ran; its rate then stays 0 instead of dividing by zero.
            double seconds = results->passSeconds[m][r];
            results->overall[m][r] = seconds > 0 ? total / kMegabyte / seconds : 0;
        }
}

// "median / best  ratio" for one method's rates, against zlib's median.
std::string Cell(const Method &method, const std::vector<double> &rates, double zlibMedian) {
    // Both forms are 26 characters wide for figures that fit their fields (8 + 3 + 8 + 1 + 5 + 1),
    // the width PrintTable gives its headings. A median of 300 against zlib's 200 shows as 1.50x.
    char text[64];
    if (!Available(method)) {
        std::snprintf(text, sizeof text, "%26s", "n/a");
    } else {
        double median = Median(rates);
        std::snprintf(text, sizeof text, "%8.1f / %-8.1f %5.2fx", median, Best(rates),
                      zlibMedian > 0 ? median / zlibMedian : 0);
    }
    return text;
}

// Expects results that have been through FinishResults, because the last row reads overall. It
// finds zlib by the fixed index kZlibMethod, so both method lists must keep zlib at that position.
void PrintTable(const char *title, const Corpus &corpus, const Results &results) {
    const std::vector<Method> &methods = *results.methods;
    std::printf("\n%s\n", title);
    std::printf("%-11s %8s", "class", "MB");
    for (const Method &method : methods) std::printf("  %26s", method.name);
    std::printf("\n");
    uint64_t total = 0;
    for (size_t c = 0; c < corpus.classes.size(); ++c) {
        const CorpusClass &cls = corpus.classes[c];
        total += cls.originalBytes;
        // Each row is compared with zlib's median for the same class, so zlib's own column reads
        // 1.00x.
        double zlibMedian = Median(results.rates[c][bench::kZlibMethod]);
        std::printf("%-11s %8.2f", cls.name.c_str(), cls.originalBytes / kMegabyte);
        for (size_t m = 0; m < methods.size(); ++m)
            std::printf("  %s", Cell(methods[m], results.rates[c][m], zlibMedian).c_str());
        std::printf("   passes/sample:");
        // Counts appear in list order but only for available methods, so this list can be shorter
        // than the row of columns.
        for (size_t m = 0; m < methods.size(); ++m)
            if (Available(methods[m])) std::printf(" %d", results.passes[c][m]);
        std::printf("\n");
    }
    // The overall ratio comes from the medians of the per-repetition overall rates, not from the
    // ratios in the rows above.
    double zlibMedian = Median(results.overall[bench::kZlibMethod]);
    std::printf("%-11s %8.2f", "overall", total / kMegabyte);
    for (size_t m = 0; m < methods.size(); ++m)
        std::printf("  %s", Cell(methods[m], results.overall[m], zlibMedian).c_str());
    std::printf("\n");
}

void PrintCorpus(const Corpus &corpus) {
    std::printf("corpus (MB = 10^6 bytes; one raw entry per file, libdeflate level 12 or stored):\n");
    for (const CorpusClass &cls : corpus.classes) {
        size_t stored = 0;
        for (const bench::CorpusFile &file : cls.files) stored += file.stored ? 1 : 0;
        // A class holding nothing but empty files has no original bytes; its percentage is printed
        // as 0.0 instead of dividing by zero.
        std::printf("  %-11s %5zu files  %8.2f MB -> %8.2f MB (%5.1f%%), %zu stored\n", cls.name.c_str(),
                    cls.files.size(), cls.originalBytes / kMegabyte, cls.entryBytes / kMegabyte,
                    cls.originalBytes ? 100.0 * cls.entryBytes / cls.originalBytes : 0.0, stored);
    }
    // Shows the corpus before the long silent phases that follow, even when stdout goes to a file
    // or a pipe.
    std::fflush(stdout);
}

// The file's size, or -1 when it cannot be opened.
long long FileSize(const std::string &path) {
    // Opening with ate puts the position at the end, so tellg gives the size without reading
    // anything.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return -1;
    return static_cast<long long>(in.tellg());
}

// Picks the folder from --temp, then TMPDIR, then TEMP, then the current directory. TEMP is
// consulted only when TMPDIR is unset; one that is set but empty leads straight to the current
// directory.
std::string TempEntriesPath(const Options &options) {
    std::string folder = options.tempFolder;
    if (folder.empty()) {
        const char *env = std::getenv("TMPDIR");
        if (!env) env = std::getenv("TEMP");
        folder = env && *env ? env : ".";
    }
    // The clock's tick count goes into the name so that successive runs use different files.
    unsigned long long stamp =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    return folder + "/gantry-bench-" + std::to_string(stamp) + ".entries";
}

} // namespace

// Runs in a fixed order: get the corpus, set up the methods, verify, calibrate, time, report. A
// failure up to and including the set-up exits with kExitUsage; one while verifying or timing
// exits with kExitWrongResult.
int main(int argc, char **argv) {
#if defined(_WIN32)
    // Lines end in \n alone, as on the host, for the scripts that read them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    std::string error;
    Corpus corpus;
    // Without --corpus the corpus is collected on the spot, and that includes a --write-corpus
    // run. A build that cannot collect one therefore ends here with BuildCorpus's message.
    if (!options.corpusFolder.empty()) {
        if (!bench::ReadCorpus(options.corpusFolder, &corpus, &error)) {
            std::fprintf(stderr, "gantry-bench: %s\n", error.c_str());
            return kExitUsage;
        }
    } else if (!bench::BuildCorpus(&corpus, &error)) {
        std::fprintf(stderr, "gantry-bench: %s\n", error.c_str());
        return kExitUsage;
    }
    // Returns before any method is set up, so writing a corpus needs neither the engine's buffers
    // nor an entries file.
    if (!options.writeFolder.empty()) {
        if (!bench::WriteCorpus(corpus, options.writeFolder, &error)) {
            std::fprintf(stderr, "gantry-bench: %s\n", error.c_str());
            return kExitUsage;
        }
        PrintCorpus(corpus);
        std::printf("corpus written to %s\n", options.writeFolder.c_str());
        return kExitOk;
    }

    std::printf("gantry-bench: target=%s build=%s engine=%s compiler=%s zlib=%s libdeflate=%s "
                "reps=%d min-sample=%d ms\n",
                Target(), GANTRY_BENCH_BUILD_TYPE, GANTRY_BENCH_ENGINE_ID, __VERSION__, zlibVersion(),
#if GANTRY_BENCH_HAVE_LIBDEFLATE
                LIBDEFLATE_VERSION_STRING,
#else
                "none",
#endif
                options.reps, options.minSampleMs);
    if (Sanitized()) std::printf("warning: built with sanitizers; these figures do not measure the engine\n");
    PrintCorpus(corpus);

    // The engine reads its entries from a file; a corpus collected now gets
    // one for the run.
    std::string entriesPath = corpus.entriesPath;
    // ReadCorpus fills in entriesPath, so an empty one means the entries exist only in memory.
    bool temporary = entriesPath.empty();
    if (temporary) {
        entriesPath = TempEntriesPath(options);
        if (!bench::WriteFileBytes(entriesPath, corpus.entries, &error)) {
            std::fprintf(stderr, "gantry-bench: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    // Every return from here on must go through this, or the work buffers and the temporary file
    // would be left behind. The methods are torn down first because that closes the engine's
    // handle, and Windows does not normally remove a file that is still open. It also serves after
    // a failed set-up: TearDownMethods closes the file and ends the zlib stream only if they were
    // opened.
    auto finish = [&](int status) {
        bench::TearDownMethods();
        if (temporary) std::remove(entriesPath.c_str());
        return status;
    };
    // Also reads the entries file through and compares it with the corpus in memory, so a file
    // that differs from it is caught before anything is decoded.
    if (!bench::SetUpMethods(corpus, entriesPath, &error)) {
        std::fprintf(stderr, "gantry-bench: %s\n", error.c_str());
        return finish(kExitUsage);
    }

    // Comes before the timing because the timed runs do not compare the output byte for byte. Both
    // lists are covered, the decoders first.
    if (!Verify(corpus, bench::InflateMethods(), &error) || !Verify(corpus, bench::CrcMethods(), &error)) {
        std::printf("verify: FAILED: %s\n", error.c_str());
        return finish(kExitWrongResult);
    }
    size_t files = 0;
    for (const CorpusClass &cls : corpus.classes) files += cls.files.size();
    std::printf("verify: ok: %zu entries decoded byte for byte equal to the originals by every "
                "decoder, every CRC-32 equal\n",
                files);
    std::fflush(stdout);
    if (options.verifyOnly) return finish(kExitOk);

    // Only the method list is set here; the empty tables get their sizes from Calibrate and
    // StartResults.
    Results inflate{&bench::InflateMethods(), {}, {}, {}, {}};
    Results crc{&bench::CrcMethods(), {}, {}, {}, {}};
    // Both groups are calibrated before the first repetition, so the pass counts stay the same for
    // all repetitions.
    if (!Calibrate(corpus, options.minSampleMs, &inflate, &error) ||
        !Calibrate(corpus, options.minSampleMs, &crc, &error)) {
        std::printf("timing: FAILED: %s\n", error.c_str());
        return finish(kExitWrongResult);
    }
    StartResults(corpus, options.reps, &inflate);
    StartResults(corpus, options.reps, &crc);
    // Repetitions form the outer loop, which spreads the samples of each class and method over the
    // whole run instead of bunching them together. Both groups are timed on one class before the
    // next class starts.
    for (int rep = 0; rep < options.reps; ++rep) {
        for (size_t c = 0; c < corpus.classes.size(); ++c) {
            if (!TimeClass(corpus, c, rep, &inflate, &error) || !TimeClass(corpus, c, rep, &crc, &error)) {
                std::printf("timing: FAILED: %s\n", error.c_str());
                return finish(kExitWrongResult);
            }
        }
    }
    // Only now does passSeconds cover all classes in each repetition.
    FinishResults(corpus, options.reps, &inflate);
    FinishResults(corpus, options.reps, &crc);

    char title[200];
    std::snprintf(title, sizeof title,
                  "inflate + CRC-32 of the output, MB/s of decoded bytes: median / best of %d, "
                  "median's ratio to zlib",
                  options.reps);
    PrintTable(title, corpus, inflate);
    std::snprintf(title, sizeof title,
                  "CRC-32 over the originals in 32 KB pieces, MB/s: median / best of %d, "
                  "median's ratio to zlib",
                  options.reps);
    PrintTable(title, corpus, crc);

    // A missing launcher is reported as "none" and does not change the exit status, since its size
    // plays no part in the timing.
    long long stub = FileSize(options.stubPath);
    std::printf("\n");
    if (stub >= 0)
        std::printf("stub_bytes=%lld (%s)\n", stub, options.stubPath.c_str());
    else
        std::printf("stub_bytes=none (%s not found)\n", options.stubPath.c_str());

    // The same ratios as in the "overall" rows of the two tables, here with three decimals. They
    // use the fixed positions of the engine and zlib in the method lists.
    double inflateRatio =
        Median(inflate.overall[bench::kEngineMethod]) / Median(inflate.overall[bench::kZlibMethod]);
    double crcRatio = Median(crc.overall[bench::kEngineMethod]) / Median(crc.overall[bench::kZlibMethod]);
    // Scripts take the last line of the output, so anything new to print belongs above this one.
    std::printf("inflate_vs_zlib=%.3f crc_vs_zlib=%.3f\n", inflateRatio, crcRatio);
    return finish(kExitOk);
}
