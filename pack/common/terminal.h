// terminal.h: the tool's few contacts with the terminal and with signals.
//
// This is the one file of gantry-pack that uses POSIX directly (isatty,
// unlink from a signal handler); everything else is the standard library.
#ifndef GANTRY_PACK_COMMON_TERMINAL_H
#define GANTRY_PACK_COMMON_TERMINAL_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace pack {

bool StderrIsTerminal();

// How a progress line may be drawn on stderr.
enum class LineStyle {
    kNone,  // not a terminal: nothing is drawn (a log or a pipe gets no redraws)
    kPlain, // a terminal without escape sequences: redrawn with a carriage
            // return and blanks over the rest of the last line
    kAnsi,  // a terminal that takes escape sequences: ESC [ K erases the line
};

// The style for a stderr that is or is not a terminal, given TERM and
// NO_COLOR as the environment has them (nullptr when unset). Escape
// sequences only on a terminal whose TERM is set and is not "dumb", and
// only while NO_COLOR is unset or empty (the no-color.org convention: set
// to anything, it turns off every escape sequence, not colour alone).
LineStyle ChooseLineStyle(bool terminal, const char *term, const char *noColor);
// ChooseLineStyle for this process's stderr and environment.
LineStyle StderrLineStyle();

// A progress line on `stream`, redrawn in place at most ten times a second;
// silent when the style is kNone. A total of 0 shows the phase alone.
// Finish() erases it.
class ProgressLine {
public:
    // On stderr, in its own style; nothing at all when not enabled.
    explicit ProgressLine(bool enabled);
    ProgressLine(LineStyle style, std::FILE *stream);
    void Show(const std::string &phase, uint64_t done, uint64_t total, bool force = false);
    void Finish();
    bool enabled() const { return style_ != LineStyle::kNone; }
    ~ProgressLine() { Finish(); }

private:
    void Draw(const std::string &text);

    LineStyle style_;
    std::FILE *stream_;
    size_t shownLength_ = 0; // kPlain: the characters to blank on the next redraw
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

#endif // GANTRY_PACK_COMMON_TERMINAL_H
