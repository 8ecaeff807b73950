// terminal.cpp: progress on a terminal (escape sequences only where the
// terminal and the environment allow them), and removing unfinished outputs when
// the tool is interrupted.
#include "pack/common/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pack {

namespace {

constexpr size_t kCleanupPathMax = 4096; // PATH_MAX on Linux

// Written by the main thread, read by the signal handler: a slot is filled
// before the count that makes it visible is raised.
char cleanupPaths[kMaxCleanupPaths][kCleanupPathMax];
volatile sig_atomic_t cleanupCount = 0;
bool handlersInstalled = false;

extern "C" void OnSignal(int signalNumber) {
    // Last registered first: the files go before the folder holding them.
    for (int i = cleanupCount - 1; i >= 0; --i) {
        if (::unlink(cleanupPaths[i]) != 0) ::rmdir(cleanupPaths[i]);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

LineStyle ChooseLineStyle(bool terminal, const char *term, const char *noColor) {
    if (!terminal) return LineStyle::kNone;
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return LineStyle::kPlain;
    if (noColor != nullptr && *noColor != '\0') return LineStyle::kPlain;
    return LineStyle::kAnsi;
}

LineStyle StderrLineStyle() {
    return ChooseLineStyle(StderrIsTerminal(), std::getenv("TERM"), std::getenv("NO_COLOR"));
}

ProgressLine::ProgressLine(bool enabled)
    : ProgressLine(enabled ? StderrLineStyle() : LineStyle::kNone, stderr) {}

ProgressLine::ProgressLine(LineStyle style, std::FILE *stream) : style_(style), stream_(stream) {}

void ProgressLine::Draw(const std::string &text) {
    if (style_ == LineStyle::kAnsi) {
        std::fprintf(stream_, "\r\033[K%s", text.c_str());
    } else {
        // Blanks over what the last line had beyond this one.
        size_t blanks = shownLength_ > text.size() ? shownLength_ - text.size() : 0;
        std::fprintf(stream_, "\r%s%*s", text.c_str(), static_cast<int>(blanks), "");
        shownLength_ = text.size();
    }
    std::fflush(stream_);
}

void ProgressLine::Show(const std::string &phase, uint64_t done, uint64_t total, bool force) {
    if (style_ == LineStyle::kNone) return;
    int64_t now = NowMillis();
    if (!force && now - lastMillis_ < 100) return;
    lastMillis_ = now;
    if (total == 0) {
        Draw(phase + "...");
    } else {
        char text[256]; // a phase is a short fixed word; the rest is two numbers
        unsigned percent = static_cast<unsigned>(done * 100 / total);
        std::snprintf(text, sizeof text, "%s %3u%% (%llu of %llu bytes)", phase.c_str(), percent,
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
        Draw(text);
    }
    shown_ = true;
}

void ProgressLine::Finish() {
    if (!shown_) return;
    if (style_ == LineStyle::kAnsi) {
        std::fputs("\r\033[K", stream_);
    } else {
        std::fprintf(stream_, "\r%*s\r", static_cast<int>(shownLength_), "");
        shownLength_ = 0;
    }
    std::fflush(stream_);
    shown_ = false;
}

void RegisterCleanup(const std::string &path) {
    if (cleanupCount >= kMaxCleanupPaths || path.size() >= kCleanupPathMax) return;
    if (!handlersInstalled) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGHUP, OnSignal);
        handlersInstalled = true;
    }
    std::memcpy(cleanupPaths[cleanupCount], path.c_str(), path.size() + 1);
    cleanupCount = cleanupCount + 1;
}

void ReleaseCleanup() { cleanupCount = 0; }

} // namespace pack
