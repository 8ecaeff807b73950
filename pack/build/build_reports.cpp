// build_reports.cpp: the summary line and the --dry-run plan of
// `gantry-pack build`. Their text is part of the tool's interface: scripts
// and the tests read it.
#include "pack/build/build_reports.h"

#include <cstdio>
#include <filesystem>

#include "pack/build/volume_splitter.h"

namespace pack {

namespace {

std::string BaseName(const std::string &path) { return std::filesystem::path(path).filename().string(); }

} // namespace

std::string FormatPlan(const BuildOptions &options, const CheckedInputs &checked) {
    std::string out = "plan for " + options.output + " (nothing is written):\n";
    auto line = [&out](const char *what, const std::string &path, uint64_t size, const std::string &tail) {
        char text[64];
        std::snprintf(text, sizeof text, "  %-8s %12llu  ", what, static_cast<unsigned long long>(size));
        out += text + path + tail + "\n";
    };
    line("stub", options.stub, checked.stub.size(), "");
    uint64_t total = checked.stub.size();
    for (const CompressJob &job : checked.jobs) {
        if (job.role == EntryRole::kFirst) line("first", job.path, job.inputSize, "");
        if (job.role == EntryRole::kLibrary) line("library", job.path, job.inputSize, "");
        total += job.inputSize;
    }
    const InstallPlan &plan = checked.plan;
    if (options.installMode()) {
        out += "  title \"" + EffectiveTitle(options) + "\", destination \"" + EffectiveDestination(options) +
               "\"\n";
        if (!options.id.empty())
            out += "  product \"" + options.id + "\"" +
                   (options.version.empty() ? "" : ", version \"" + options.version + "\"") +
                   (options.publisher.empty() ? "" : ", publisher \"" + options.publisher + "\"") + ", for " +
                   (options.perUser ? "the user alone (HKCU)" : "all users (HKLM)") +
                   (options.allowDowngrade ? ", may replace a later version" : "") + "\n";
        if (options.minWindows != 0)
            out += "  needs Windows " + WindowsVersionText(options.minWindows) + " or later\n";
        if (options.hasRunAfter)
            out += "  run-after " + options.runAfter + (options.runAfterSilent ? " (silent runs too)" : "") +
                   "\n";
        if (!checked.license.empty())
            out += "  licence page from " + options.license + ", " +
                   std::to_string(LicenseShownSize(checked.license)) + " bytes shown\n";
        for (size_t i = 0; i < plan.files.size(); ++i) {
            const PlannedFile &file = plan.files[i];
            std::string tail = " -> " + file.destination;
            size_t first = plan.stored[file.stored];
            if (first != i) tail += "  (identical to " + plan.files[first].destination + ": stored once)";
            line("file", file.source, file.size, tail);
        }
        for (const std::string &folder : plan.folders)
            out += "  folder   " + std::string(12, ' ') + "  -> " + folder + " (empty)\n";
        for (const ManifestShortcut &shortcut : options.shortcuts)
            out += "  shortcut " + std::string(12, ' ') + "  -> " + shortcut.link + " (to " +
                   shortcut.target + ")\n";
        for (const ManifestRegistryValue &value : options.registry)
            out += std::string("  registry ") + (options.perUser ? "HKCU\\" : "HKLM\\") + value.key + "|" +
                   value.name + " = " + RegistryTypeName(value.type) + " " + value.data + "\n";
        for (const std::string &entry : options.pathEntries) out += "  path-entry " + entry + "\n";
    }
    for (const CompressJob &job : checked.jobs)
        if (job.role == EntryRole::kExtra) line("entry", job.path, job.inputSize, "");
    out += "  " + std::to_string(checked.jobs.size() + (options.installMode() ? 1 : 0)) +
           " entries to compress, " + std::to_string(total) + " bytes in";
    if (options.installMode()) {
        out += "; " + std::to_string(plan.files.size()) + " files, " + std::to_string(plan.folders.size()) +
               " empty folders";
        if (plan.duplicates)
            out += "; " + std::to_string(plan.duplicates) + " identical files stored once (" +
                   std::to_string(plan.duplicateBytes) + " bytes not stored twice)";
    }
    out += "\n";
    if (options.volumeSize) {
        out += "  volumes: " + options.output + ", then " + VolumePath(options.output, 2) +
               ", ... of at most " + std::to_string(options.volumeSize) +
               " bytes each; the boundaries follow from the compressed sizes (about " +
               std::to_string(total / options.volumeSize + 1) + " volumes if nothing compressed; at most " +
               std::to_string(kMaxVolumes) + ")\n";
    } else {
        out += "  volumes: one file, " + options.output + "\n";
    }
    return out;
}

std::string FormatBuildSummary(const BuildReport &report) {
    char line[1024];
    double ratio = report.inputBytes ? 100.0 * static_cast<double>(report.payloadBytes) /
                                           static_cast<double>(report.inputBytes)
                                     : 0.0;
    std::snprintf(line, sizeof line,
                  "%s: %zu entries, %llu bytes in, payload %llu bytes (%.1f%%), %s %llu bytes",
                  report.files.empty() ? "" : report.files[0].c_str(), report.entryCount,
                  static_cast<unsigned long long>(report.inputBytes),
                  static_cast<unsigned long long>(report.payloadBytes), ratio,
                  report.files.empty() ? "" : BaseName(report.files[0]).c_str(),
                  static_cast<unsigned long long>(report.sizes.empty() ? 0 : report.sizes[0]));
    std::string out = line;
    if (report.files.size() > 1) {
        out += " + " + std::to_string(report.files.size() - 1) + " volume" +
               (report.files.size() > 2 ? "s" : "") + " (";
        for (size_t k = 1; k < report.files.size(); ++k)
            out += (k > 1 ? ", " : "") + BaseName(report.files[k]) + " " + std::to_string(report.sizes[k]);
        out += ")";
    }
    if (report.setup.duplicates)
        out += ", " + std::to_string(report.setup.duplicates) + " identical file" +
               (report.setup.duplicates > 1 ? "s" : "") + " stored once (" +
               std::to_string(report.setup.duplicateBytes) + " bytes not stored twice)";
    std::snprintf(line, sizeof line, ", %.2f s", report.seconds);
    return out + line;
}

} // namespace pack
