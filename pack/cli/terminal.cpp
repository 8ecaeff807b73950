// terminal.cpp: progress on a terminal, and removing unfinished outputs when
// the tool is interrupted.
#include "pack/cli/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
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

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled && StderrIsTerminal()) {}

void ProgressLine::Show(const std::string &phase, uint64_t done, uint64_t total, bool force) {
    if (!enabled_) return;
    int64_t now = NowMillis();
    if (!force && now - lastMillis_ < 100) return;
    lastMillis_ = now;
    if (total == 0) {
        std::fprintf(stderr, "\r\033[K%s...", phase.c_str());
    } else {
        unsigned percent = static_cast<unsigned>(done * 100 / total);
        std::fprintf(stderr, "\r\033[K%s %3u%% (%llu of %llu bytes)", phase.c_str(), percent,
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    }
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Finish() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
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
