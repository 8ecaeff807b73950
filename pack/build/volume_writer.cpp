// volume_writer.cpp: the writer that moves to the next volume file when the
// stream reaches its boundary.
#include "pack/build/volume_writer.h"

#include <algorithm>
#include <cstdio>

#include "pack/common/terminal.h"

namespace pack {

namespace {

// Writes the logical stream into the volume files.
class VolumeWriter {
public:
    // paths: the files written; names: the user's names for them, for messages.
    VolumeWriter(const ComposedSetup &setup, const std::vector<std::string> &paths,
                 const std::vector<std::string> &names, ProgressLine *progress)
        : setup_(setup), paths_(paths), names_(names), progress_(progress) {}
    ~VolumeWriter() {
        if (file_) std::fclose(file_);
    }

    Status Write(const uint8_t *data, size_t size) {
        while (size > 0) {
            if (!file_ || position_ == End()) {
                Status status = OpenNext();
                if (!status.ok()) return status;
            }
            uint64_t room = End() - position_;
            size_t piece = static_cast<size_t>(std::min<uint64_t>(room, size));
            if (std::fwrite(data, 1, piece, file_) != piece)
                return Fail(kExitIo, names_[index_] + ": write failed");
            data += piece;
            size -= piece;
            position_ += piece;
            if (progress_) progress_->Show("writing", position_, setup_.total);
        }
        return Ok();
    }

    Status Close() {
        if (file_) {
            bool failed = std::fclose(file_) != 0;
            file_ = nullptr;
            if (failed) return Fail(kExitIo, names_[index_] + ": write failed");
        }
        if (progress_) progress_->Finish();
        return Ok();
    }

private:
    uint64_t End() const {
        return index_ + 1 < setup_.volumeStarts.size() ? setup_.volumeStarts[index_ + 1] : setup_.total;
    }
    Status OpenNext() {
        if (file_) {
            Status status = Close();
            if (!status.ok()) return status;
            ++index_;
        }
        file_ = std::fopen(paths_[index_].c_str(), "wb");
        if (!file_) return Fail(kExitIo, names_[index_] + ": cannot be created");
        return Ok();
    }

    const ComposedSetup &setup_;
    const std::vector<std::string> &paths_;
    const std::vector<std::string> &names_;
    ProgressLine *progress_;
    std::FILE *file_ = nullptr;
    size_t index_ = 0;
    uint64_t position_ = 0;
};

} // namespace

Status WriteSetup(const ComposedSetup &setup, const std::vector<std::string> &paths,
                  const std::vector<std::string> &names, ProgressLine *progress) {
    VolumeWriter writer(setup, paths, names, progress);
    Status status = writer.Write(setup.stub.data(), setup.stub.size());
    if (status.ok()) status = writer.Write(setup.headerBytes.data(), setup.headerBytes.size());
    for (const PlacedEntry &placed : setup.entries)
        if (status.ok()) status = writer.Write(placed.entry.bytes.data(), placed.entry.bytes.size());
    if (status.ok()) status = writer.Close();
    return status;
}

} // namespace pack
