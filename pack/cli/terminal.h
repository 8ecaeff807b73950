// terminal.h: the tool's few contacts with the terminal and with signals.
//
// This is the one file of gantry-pack that uses POSIX directly (isatty,
// unlink from a signal handler); everything else is the standard library.
#ifndef GANTRY_PACK_CLI_TERMINAL_H
#define GANTRY_PACK_CLI_TERMINAL_H

#include <cstdint>
#include <string>

namespace pack {

bool StderrIsTerminal();

// A progress line on stderr, redrawn in place at most ten times a second;
// silent when stderr is not a terminal or when disabled. A total of 0 shows
// the phase alone. Finish() erases it.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    void Show(const std::string &phase, uint64_t done, uint64_t total, bool force = false);
    void Finish();
    bool enabled() const { return enabled_; }
    ~ProgressLine() { Finish(); }

private:
    bool enabled_;
    bool shown_ = false;
    int64_t lastMillis_ = -1000;
};

// Files the tool is writing: removed if the process is interrupted (SIGINT,
// SIGTERM, SIGHUP) before they are released. Register a path before creating
// the file; at most kMaxCleanupPaths at once.
constexpr int kMaxCleanupPaths = 128; // 99 volumes, their folder and room to spare
void RegisterCleanup(const std::string &path);
void ReleaseCleanup(); // forgets every registered path

} // namespace pack

#endif // GANTRY_PACK_CLI_TERMINAL_H
