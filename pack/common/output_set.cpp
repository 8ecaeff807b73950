// output_set.cpp: temporary folder, rename or copy on commit, removal
// otherwise (contracts in output_set.h).
#include "pack/common/output_set.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "pack/common/terminal.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderAttempts = 16;    // random names; a clash is all but impossible
constexpr size_t kCopyPiece = 1 << 16; // bytes copied at a time into a device or FIFO

const char *RefusedKind(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    default: return "not a file";
    }
}

Status CopyInto(const std::string &temp, std::FILE *into, const std::string &name) {
    std::FILE *from = std::fopen(temp.c_str(), "rb");
    if (!from) return Fail(kExitIo, name + ": cannot be written: the output made for it cannot be read back");
    std::vector<char> piece(kCopyPiece);
    bool failed = false;
    size_t n;
    while (!failed && (n = std::fread(piece.data(), 1, piece.size(), from)) > 0)
        failed = std::fwrite(piece.data(), 1, n, into) != n;
    failed = failed || std::ferror(from) != 0;
    std::fclose(from);
    if (std::fflush(into) != 0) failed = true;
    return failed ? Fail(kExitIo, name + ": write failed") : Ok();
}

} // namespace

bool WritesThrough(const std::string &target) {
    if (target == kStandardOutputName) return true;
    std::error_code error;
    fs::file_type type = fs::status(target, error).type();
    return type == fs::file_type::character || type == fs::file_type::fifo;
}

Status OutputSet::Resolve(const std::string &name, Target *target) {
    target->name = name;
    target->path = name;
    target->kind = Kind::kFile;
    if (name == kStandardOutputName) {
        target->kind = Kind::kStandardOutput;
        return Ok();
    }
    std::error_code error;
    fs::file_status own = fs::symlink_status(name, error);
    if (own.type() == fs::file_type::not_found) return Ok();
    if (own.type() == fs::file_type::symlink) {
        own = fs::status(name, error); // what the link finally names
        if (own.type() == fs::file_type::not_found || own.type() == fs::file_type::none)
            return Fail(kExitIo, name + ": is a symbolic link that leads to no file; it is not replaced");
        if (own.type() == fs::file_type::regular) {
            // Renamed over where the link leads, so the link stays. A device
            // or FIFO is opened through the link itself (/dev/stdout may name
            // a pipe that has no path).
            fs::path named = fs::canonical(name, error);
            if (error)
                return Fail(kExitIo, name + ": the file this link names cannot be found: " + error.message());
            target->path = named.string();
        }
    }
    switch (own.type()) {
    case fs::file_type::regular: return Ok();
    case fs::file_type::character:
    case fs::file_type::fifo: target->kind = Kind::kThrough; return Ok();
    default:
        return Fail(kExitIo,
                    name + ": is " + RefusedKind(own.type()) +
                        "; gantry-pack writes regular files, and through character devices and FIFOs");
    }
}

Status OutputSet::Begin(const std::string &target) {
    Abandon();
    Target first;
    Status status = Resolve(target, &first);
    if (!status.ok()) return status;
    fs::path path(first.path);
    fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (first.kind != Kind::kFile) {
        // Nothing is made beside a device or a FIFO (as root, /dev would take it).
        std::error_code error;
        parent = fs::temp_directory_path(error);
        if (error) return Fail(kExitIo, "no temporary directory for " + target + ": " + error.message());
    } else {
        // The output's folder is made when missing (and taken away again if
        // the set is abandoned); messages name the user's path, never the
        // temporary one.
        std::error_code made;
        for (fs::path missing = parent; !missing.empty() && !fs::exists(fs::symlink_status(missing, made));
             missing = missing.parent_path())
            madeFolders_.push_back(missing.string());
        fs::create_directories(parent, made);
        if (made || !fs::is_directory(parent, made))
            return Fail(kExitIo, target + ": cannot be created: its folder " + parent.string() +
                                     " cannot be made" + (made ? ": " + made.message() : ""));
    }
    std::random_device random;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        fs::path folder = parent / ("." + path.filename().string() + ".gantry-" + suffix);
        std::error_code error;
        RegisterCleanup(folder.string());
        if (fs::create_directory(folder, error)) {
            folder_ = folder.string();
            return Ok();
        }
        if (error && error != std::errc::file_exists)
            return Fail(kExitIo,
                        target + ": cannot be created in " + parent.string() + ": " + error.message());
    }
    return Fail(kExitIo,
                target + ": cannot be created: no temporary folder could be made in " + parent.string());
}

Status OutputSet::Add(const std::string &name, std::string *temp) {
    Target target;
    Status status = Resolve(name, &target);
    if (!status.ok()) return status;
    if (!targets_.empty() && (targets_.front().kind != Kind::kFile || target.kind != Kind::kFile))
        return Fail(kExitIo, targets_.front().name + ": " +
                                 (targets_.front().kind == Kind::kStandardOutput ? "standard output"
                                                                                 : "a device or FIFO") +
                                 " takes a single file, and " + name + " would be another");
    target.temp = (fs::path(folder_) / fs::path(target.path).filename()).string();
    RegisterCleanup(target.temp);
    targets_.push_back(target);
    *temp = target.temp;
    return Ok();
}

Status OutputSet::Place(const Target &target) {
    if (target.kind == Kind::kStandardOutput) return CopyInto(target.temp, stdout, "standard output");
    if (target.kind == Kind::kThrough) {
        std::FILE *into = std::fopen(target.path.c_str(), "wb");
        if (!into) return Fail(kExitIo, target.name + ": cannot be opened for writing");
        Status status = CopyInto(target.temp, into, target.name);
        if (std::fclose(into) != 0 && status.ok()) status = Fail(kExitIo, target.name + ": write failed");
        return status;
    }
    // Renames within one file system replace the target in one step.
    std::error_code error;
    fs::rename(target.temp, target.path, error);
    if (error) return Fail(kExitIo, target.name + ": cannot be written: " + error.message());
    return Ok();
}

Status OutputSet::Commit() {
    // The others in order, then the first.
    std::vector<const Target *> order;
    for (size_t i = 1; i < targets_.size(); ++i) order.push_back(&targets_[i]);
    if (!targets_.empty()) order.push_back(&targets_.front());
    // The setup program may be run where it is written (Wine, a share
    // mounted from Windows): whoever may read it may execute it, as a
    // linker's output. Its volumes are data.
    if (!targets_.empty() && targets_.front().kind != Kind::kStandardOutput) {
        std::error_code error;
        const fs::perms now = fs::status(targets_.front().temp, error).permissions();
        fs::perms exec = fs::perms::none;
        if ((now & fs::perms::owner_read) != fs::perms::none) exec |= fs::perms::owner_exec;
        if ((now & fs::perms::group_read) != fs::perms::none) exec |= fs::perms::group_exec;
        if ((now & fs::perms::others_read) != fs::perms::none) exec |= fs::perms::others_exec;
        if (!error) fs::permissions(targets_.front().temp, exec, fs::perm_options::add, error);
    }
    for (const Target *target : order) {
        Status status = Place(*target);
        if (!status.ok()) {
            Abandon();
            return status;
        }
    }
    std::error_code error;
    fs::remove_all(folder_, error); // a written-through file's copy is still there
    folder_.clear();
    targets_.clear();
    madeFolders_.clear();
    ReleaseCleanup();
    return Ok();
}

void OutputSet::Abandon() {
    if (!folder_.empty()) {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    for (const std::string &made : madeFolders_) { // innermost first; only while empty
        std::error_code error;
        fs::remove(made, error);
    }
    madeFolders_.clear();
    folder_.clear();
    targets_.clear();
    ReleaseCleanup();
}

} // namespace pack
