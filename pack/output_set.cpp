// output_set.cpp: temporary folder, rename on commit, removal otherwise.
#include "pack/output_set.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "pack/terminal.h"

namespace pack {

namespace fs = std::filesystem;

namespace {
constexpr int kFolderAttempts = 16; // random names; a clash is all but impossible
}

Status OutputSet::Begin(const std::string &target) {
    Abandon();
    fs::path path(target);
    fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // The output's folder is made when missing (and taken away again if the
    // set is abandoned); messages name the user's path, never the temporary one.
    std::error_code made;
    for (fs::path missing = parent; !missing.empty() && !fs::exists(fs::symlink_status(missing, made));
         missing = missing.parent_path())
        madeFolders_.push_back(missing.string());
    fs::create_directories(parent, made);
    if (made || !fs::is_directory(parent, made))
        return Fail(kExitIo, target + ": cannot be created: its folder " + parent.string() + " cannot be made" +
                                 (made ? ": " + made.message() : ""));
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
            return Fail(kExitIo, target + ": cannot be created in " + parent.string() + ": " + error.message());
    }
    return Fail(kExitIo, target + ": cannot be created: no temporary folder could be made in " + parent.string());
}

std::string OutputSet::TempPathFor(const std::string &target) {
    targets_.push_back(target);
    std::string temp = (fs::path(folder_) / fs::path(target).filename()).string();
    RegisterCleanup(temp);
    return temp;
}

Status OutputSet::Commit() {
    // Renames within one file system replace the target in one step. The
    // others in order, then the first.
    std::vector<std::string> order(targets_.begin() + (targets_.empty() ? 0 : 1), targets_.end());
    if (!targets_.empty()) order.push_back(targets_.front());
    for (const std::string &target : order) {
        std::error_code error;
        fs::path temp = fs::path(folder_) / fs::path(target).filename();
        fs::rename(temp, target, error);
        if (error) {
            Status status = Fail(kExitIo, target + ": cannot be written: " + error.message());
            Abandon();
            return status;
        }
    }
    std::error_code error;
    fs::remove(folder_, error);
    folder_.clear();
    targets_.clear();
    madeFolders_.clear();
    ReleaseCleanup();
    return Ok();
}

// May be called at any time: with nothing begun, or after a commit, the members are empty and
// nothing is removed. The temporary folder goes first, since it may lie inside a folder made by
// Begin, which could not be removed while it holds something.
void OutputSet::Abandon() {
    if (!folder_.empty()) {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    for (const std::string &made : madeFolders_) { // innermost first; only while empty
        std::error_code error;
        // Removes a folder only when it is empty, so one that has since received other files
        // stays, and so do the folders around it.
        fs::remove(made, error);
    }
    madeFolders_.clear();
    folder_.clear();
    targets_.clear();
    ReleaseCleanup();
}

} // namespace pack
