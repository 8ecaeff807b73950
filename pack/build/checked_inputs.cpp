// checked_inputs.cpp: the checks of a build's inputs and outputs, in the
// order the user gave the inputs, so that the first problem reported is the
// first one the user wrote.
#include "pack/build/checked_inputs.h"

#include <filesystem>
#include <utility>

#include "pack/build/stub_resources.h"
#include "pack/build/volume_splitter.h"
#include "pack/common/pack_exit_codes.h"
#include "pack/common/payload_format.h"
#include "pack/common/problems.h"
#include "pack/read/archive_reader.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

Status ReadStub(const std::string &path, std::vector<uint8_t> *stub) {
    Status status = ReadInputFile(path, kMaxArchiveLength, "too large for a launcher stub", stub);
    if (!status.ok()) return status;
    uint32_t value = 0;
    StubKind kind = ClassifyStub(*stub, &value);
    if (kind != StubKind::kLauncher)
        return Fail(kExitIo, path + ": " + DescribeStubKind(kind, value, stub->size()));
    return Ok();
}

// Inputs that an output would replace: the output and every volume name
// beside it must not be one of them.
Status CheckOutputs(const BuildOptions &options,
                    const std::vector<std::pair<std::string, std::string>> &inputs) {
    std::error_code error;
    if (fs::is_directory(options.output, error)) return Usage(options.output + ": is a folder, not a file");
    std::vector<std::string> outputs = {options.output};
    for (int k = 2; k <= kMaxVolumes; ++k) outputs.push_back(VolumePath(options.output, k));
    for (const std::string &output : outputs) {
        if (!fs::exists(output, error)) continue;
        for (const auto &input : inputs) {
            if (fs::equivalent(output, input.second, error))
                return Usage(output + ": is also an input (" + input.first + " " + input.second +
                             "); the build would overwrite it");
        }
    }
    return Ok();
}

} // namespace

Status CheckInputs(const BuildOptions &options, CheckedInputs *checked) {
    *checked = CheckedInputs();
    Problems problems;
    // Every input, named by its option, checked before anything is done.
    std::vector<std::pair<std::string, std::string>> inputs = {{"--stub", options.stub}};
    auto addJob = [&](EntryRole role, const char *option, const std::string &path, const std::string &name) {
        CompressJob job;
        job.role = role;
        job.path = path;
        job.name = name;
        checked->jobs.push_back(job);
        inputs.push_back({option, path});
    };
    auto base = [](const std::string &path) { return fs::path(path).filename().string(); };
    if (!options.installMode()) addJob(EntryRole::kFirst, "--first", options.first, base(options.first));
    if (!options.library.empty())
        addJob(EntryRole::kLibrary, "--library", options.library, base(options.library));
    if (options.installMode()) {
        PlanInstall(options, &checked->plan, &problems);
        // One entry for each group of identical files, where its first file is.
        for (size_t index : checked->plan.stored) {
            const std::string &source = checked->plan.files[index].source;
            addJob(EntryRole::kInstalled, "--install", source, base(source));
            checked->jobs.back().inputSize = checked->plan.files[index].size; // checked by the plan
        }
        // An output may not replace any source, the identical ones included.
        for (const PlannedFile &file : checked->plan.files) inputs.push_back({"--install", file.source});
    }
    for (const ExtraEntry &entry : options.entries)
        addJob(EntryRole::kExtra, "--entry", entry.source, entry.name);

    if (!options.license.empty()) inputs.push_back({"--license", options.license});
    problems.Add(CheckOutputs(options, inputs));
    if (!options.license.empty()) problems.Add(ReadLicense(options.license, &checked->license));
    Status stub = ReadStub(options.stub, &checked->stub);
    if (stub.ok()) stub = WriteSetupResources(options, &checked->stub);
    problems.Add(stub);
    for (CompressJob &job : checked->jobs) {
        if (job.role != EntryRole::kInstalled) {
            Status status = FileSize(job.path, &job.inputSize);
            if (!status.ok()) {
                problems.Add(status);
                continue;
            }
        }
        if (job.inputSize > kMaxEntrySize)
            problems.Add(kExitIo,
                         job.path + ": " + std::to_string(job.inputSize) + " bytes, " + kTooLargeForEntry);
    }
    return problems.Combined();
}

} // namespace pack
