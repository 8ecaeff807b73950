// engine_fixture.h: shared set-up for the extraction engine's tests.
//
// Every test starts from a zero context, zero decoder state, fresh work
// buffers, the launcher's file writer as the write hook, no volume hook and a
// reset platform fake, and gets its own temporary directory. Helpers make
// raw Deflate streams (zlib is the oracle), the two entry layouts, stored
// blocks, and record what the hooks see.
#ifndef GANTRY_TESTS_UNIT_INFLATE_EXTRACT_ENGINE_FIXTURE_H
#define GANTRY_TESTS_UNIT_INFLATE_EXTRACT_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "platform/host_fake.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/deflate_streams.h"
#include "tests/unit/common/scratch_files.h"

namespace enginetest {

using Bytes = std::vector<uint8_t>;
// From the fixtures' shared helpers: zlib's raw Deflate (the oracle), the
// CRC-32 by zlib, the raw entry layout, little-endian writers, case names.
using testcommon::CaseName;
using testcommon::PutLe16;
using testcommon::PutLe32;
using testcommon::RawDeflate;
using testcommon::RawEntry;
using testcommon::ZlibCrc;

// ---- Data ------------------------------------------------------------------

Bytes TextData(size_t size);                  // English-like lines: long matches
Bytes NoisyData(size_t size, uint32_t seed);  // 16-symbol noise: literals, few matches
Bytes RandomData(size_t size, uint32_t seed); // incompressible
Bytes Concat(const std::vector<Bytes> &pieces);

// A stored block (BTYPE 00): one header byte, LEN, NLEN, the bytes.
Bytes StoredBlock(const Bytes &data, bool last);
// Several stored blocks, the last one marked last.
Bytes StoredBlocks(const std::vector<Bytes> &pieces);

// The ZIP entry layout (the raw one is RawEntry).
Bytes ZipEntry(const std::string &name, const Bytes &deflate, uint32_t crc);
constexpr uint32_t kZipHeaderSize = 30;

uint32_t GetLe32(const uint8_t *p);
uint32_t GetLe16(const uint8_t *p);

// ---- Hooks -----------------------------------------------------------------

// What the collecting write hook received; resultDelta is added to its
// result (0: every write succeeds).
struct WriteLog {
    Bytes data;
    std::vector<int32_t> counts;
    std::vector<int32_t> handles;
    std::vector<const void *> buffers;
    int32_t resultDelta = 0;
};
WriteLog &writeLog();
int32_t GANTRY_CALL CollectingWriteHook(int32_t handle, const void *buffer, int32_t count);

struct ProgressLog {
    std::vector<int32_t> reasons;
};
ProgressLog &progressLog();
void GANTRY_CALL LoggingProgressHook(int32_t reason);

// A volume set: the logical stream cut into part files. The hook opens (once)
// the part that holds readPosition, or the last part when readPosition is
// the end of the stream, and reports it in archiveFile / volumeBase.
struct VolumeSet {
    std::vector<std::string> paths;
    std::vector<int32_t> starts;                    // logical position of each part's first byte
    std::vector<int32_t> handles;                   // -1 until opened
    int32_t result = 0;                             // forced result; 0 switches
    bool leaveBaseZero = false;                     // report the part but leave volumeBase alone
    std::vector<std::pair<int32_t, int32_t>> calls; // (remaining, requested)
};
VolumeSet &volumeSet();
int32_t GANTRY_CALL VolumeSetHook(int32_t remaining, int32_t requested);

// ---- Fixture ---------------------------------------------------------------

class EngineEnvironment {
public:
    void SetUpEngine();
    void TearDownEngine();

    std::string Path(const std::string &name) const;
    void WriteFile(const std::string &name, const Bytes &bytes) const;
    Bytes ReadFile(const std::string &name) const;
    int32_t OpenRead(const std::string &name); // closed at tear-down
    int32_t Create(const std::string &name);   // closed at tear-down
    static int64_t Position(int32_t file);     // lseek(file, 0, SEEK_CUR)

    // Cuts `stream` at the given logical offsets into part files and makes
    // them the volume set of VolumeSetHook.
    void MakeVolumeSet(const Bytes &stream, const std::vector<size_t> &cuts);

    // The platform calls named, in order.
    static std::vector<fake::Call> Calls(const char *name);
    // The counts of the logged reads.
    static std::vector<intptr_t> ReadCounts();

    std::string directory; // the test's own folder, removed at tear-down
    std::vector<int32_t> openFiles;

private:
    std::unique_ptr<testcommon::TempDir> temp_;
};

template <typename Base> class EngineFixtureT : public Base, public EngineEnvironment {
protected:
    void SetUp() override { SetUpEngine(); }
    void TearDown() override { TearDownEngine(); }
};

using EngineTest = EngineFixtureT<::testing::Test>;
template <typename Param> using EngineParamTest = EngineFixtureT<::testing::TestWithParam<Param>>;

} // namespace enginetest

#endif // GANTRY_TESTS_UNIT_INFLATE_EXTRACT_ENGINE_FIXTURE_H
