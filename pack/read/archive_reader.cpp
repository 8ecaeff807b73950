// archive_reader.cpp: logical reads over the volume set, the payload-offset
// record, whole-file reads of inputs.
#include "pack/read/archive_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "pack/common/payload_format.h"
#include "pack/common/volume_names.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// A unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose. The result of fclose can be dropped because the files here are opened for reading only.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Chunk of the payload-offset search; the record is within the stub, which
// comes first, so the search rarely reads more than one.
constexpr size_t kScanChunk = 1 << 20;

// Copies the text into a string of its own, since strerror may reuse its buffer at the next call.
std::string Reason(int error) { return std::strerror(error); }

// long is 64 bits on the host build, so every logical offset fits.
static_assert(sizeof(long) >= 8, "file offsets beyond 2 GB");
// offset counts from the start of this one file, not of the logical stream; ReadLogical subtracts
// the volume's start before it calls this.
bool SeekTo(std::FILE *file, uint64_t offset) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

} // namespace

// fs::status follows symbolic links, so a link to a regular file is accepted. Directories, devices
// and pipes are refused, as they have no byte count to plan a read by. *size means something only
// when the result is Ok.
Status FileSize(const std::string &path, uint64_t *size) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return Fail(kExitIo, path + ": no such file");
    if (!fs::is_regular_file(status)) return Fail(kExitIo, path + ": not a regular file");
    *size = fs::file_size(path, error);
    if (error) return Fail(kExitIo, path + ": " + error.message());
    return Ok();
}

// The limit is tested before the buffer is sized, so a file that is too large costs no memory. A
// failure during the read leaves data at full size with partial contents; callers must look at the
// status first.
Status ReadInputFile(const std::string &path, uint64_t limit, const std::string &tooLargeReason,
                     std::vector<uint8_t> *data) {
    data->clear();
    uint64_t size;
    Status status = FileSize(path, &size);
    if (!status.ok()) return status;
    if (size > limit) return Fail(kExitIo, path + ": " + std::to_string(size) + " bytes, " + tooLargeReason);
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Fail(kExitIo, path + ": " + Reason(errno));
    data->resize(static_cast<size_t>(size));
    // An empty file skips fread, because data() of an empty vector may be null. The end-of-file
    // probe further down still runs for it.
    size_t got = size ? std::fread(data->data(), 1, data->size(), file.get()) : 0;
    if (std::ferror(file.get())) return Fail(kExitIo, path + ": read failed: " + Reason(errno));
    // A file that shrank or grew while it was read would be taken in part.
    if (got != size || std::fgetc(file.get()) != EOF)
        return Fail(kExitIo, path + ": the file changed while it was read");
    return Ok();
}

// Adds up the sizes as it goes: a setup of 1000 bytes with a second volume of 500 gives starts 0
// and 1000 and a total of 1500. A later volume that exists but is not a regular file fails the
// whole call rather than ending the set.
Status OpenArchiveSet(const std::string &setupPath, ArchiveSet *archive) {
    *archive = ArchiveSet();
    uint64_t size;
    Status status = FileSize(setupPath, &size);
    if (!status.ok()) return status;
    archive->volumes.push_back(VolumeFile{setupPath, 0, size});
    archive->total = size;
    for (int k = 2; k <= kMaxVolumes; ++k) {
        std::string path = VolumePath(setupPath, k);
        std::error_code error;
        if (!fs::exists(path, error)) break;
        status = FileSize(path, &size);
        if (!status.ok()) return status;
        // start takes the total before this volume's size is added, which keeps the volumes
        // gapless and in ascending order, as VolumeIndexOf needs.
        archive->volumes.push_back(VolumeFile{path, archive->total, size});
        archive->total += size;
    }
    return Ok();
}

// Takes the last volume whose start is not past position. With starts 0, 100 and 100 (the middle
// volume empty), position 100 gives index 2, so an empty volume is never chosen for a byte that
// exists.
size_t VolumeIndexOf(const ArchiveSet &archive, uint64_t position) {
    size_t index = 0;
    for (size_t i = 1; i < archive.volumes.size(); ++i)
        if (archive.volumes[i].start <= position) index = i;
    return index;
}

Status ReadLogical(const ArchiveSet &archive, uint64_t position, uint64_t count, std::vector<uint8_t> *out) {
    out->clear();
    // Comparing count with what is left, instead of adding it to position, keeps a huge count from
    // wrapping round and passing. The first test keeps the subtraction from going below zero. A
    // count of 0 at the very end is valid and gives an empty result.
    if (position > archive.total || count > archive.total - position)
        return Fail(kExitVerifyFailed, "the archive ends at " + std::to_string(archive.total) +
                                           ", before position " + std::to_string(position + count));
    out->resize(static_cast<size_t>(count));
    uint64_t done = 0;
    while (done < count) {
        const VolumeFile &volume = archive.volumes[VolumeIndexOf(archive, position + done)];
        uint64_t offset = position + done - volume.start;
        // Each turn reads up to the end of one volume. With volumes of 1000 and 500 bytes, 300
        // bytes at position 900 come as 100 from offset 900 of the first and 200 from offset 0 of
        // the second. The range check above guarantees a piece of at least one byte, so the loop
        // ends.
        uint64_t piece = volume.size - offset;
        if (piece > count - done) piece = count - done;
        FilePtr file(std::fopen(volume.path.c_str(), "rb"));
        if (!file) return Fail(kExitIo, volume.path + ": " + Reason(errno));
        if (!SeekTo(file.get(), offset) ||
            std::fread(out->data() + done, 1, static_cast<size_t>(piece), file.get()) != piece)
            return Fail(kExitIo, volume.path + ": read failed");
        done += piece;
    }
    return Ok();
}

Status LocatePayload(const std::string &setupPath, uint32_t *payloadBase) {
    uint64_t size;
    Status status = FileSize(setupPath, &size);
    if (!status.ok()) return status;
    FilePtr file(std::fopen(setupPath.c_str(), "rb"));
    if (!file) return Fail(kExitIo, setupPath + ": " + Reason(errno));
    // Chunks overlap by a record's size less one, so that a record across a
    // chunk boundary is seen whole.
    std::vector<uint8_t> chunk(kScanChunk);
    uint64_t offset = 0;
    size_t carried = 0;
    for (;;) {
        size_t got = std::fread(chunk.data() + carried, 1, chunk.size() - carried, file.get());
        size_t count = carried + got;
        if (FindPayloadRecord(chunk.data(), count, offset, size, payloadBase)) return Ok();
        if (got == 0) break;
        // The kept tail is one byte too short to hold a record, so nothing already searched can
        // match again; a shorter count is kept whole. The ranges may overlap then, hence memmove.
        carried = count < kPayloadRecordSize - 1 ? count : kPayloadRecordSize - 1;
        std::memmove(chunk.data(), chunk.data() + count - carried, carried);
        // Keeps offset equal to the file position of chunk[0], which FindPayloadRecord is given
        // along with the bytes.
        offset += count - carried;
    }
    // fread returns 0 both at the end of the file and on an error; only the former means that the
    // record is absent.
    if (std::ferror(file.get())) return Fail(kExitIo, setupPath + ": read failed");
    return Fail(kExitVerifyFailed, setupPath + ": no payload-offset record (\"" GANTRY_PAYLOAD_MARKER
                                               "\"): not a setup program; give --offset N if it is one");
}

} // namespace pack
