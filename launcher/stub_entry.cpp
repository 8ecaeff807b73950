// stub_entry.cpp: the process entry point of gantry-stub.exe.
//
// The stub carries no C runtime: this is the whole start-up. It narrows the
// library search, finds the module handle and the command line without the
// program name, runs LauncherMain and exits with its status. It also defines the payload-offset
// record that the build patches with the file's final size.
#include "launcher/launcher.h"
#include "launcher/payload_offset.h"
#include "platform/constants.h"
#include "platform/platform.h"

// The record is written only into the file, after the link: in the running
// program it is a constant, and it goes with the constants into read-only
// data. GCC places a `const volatile` object defined in C++ among the
// writable data (a section of its own in the file, 512 bytes for these 16),
// so the definition is in assembly, in a read-only ("dr") .rdata piece that
// the link merges into .rdata. The launcher sees only the volatile
// declaration, so it still reads the patched value and never the
// placeholder. Layout as PayloadOffsetRecord: the 12 marker bytes, then the
// 32-bit value, 4-byte aligned.
#define STUB_STRING(x) #x
#define STUB_EXPANDED_STRING(x) STUB_STRING(x)
#define STUB_RECORD_SYMBOL STUB_EXPANDED_STRING(__USER_LABEL_PREFIX__) "payloadOffsetRecord"
#define STUB_PLACEHOLDER 0xFFFFFFFF
static_assert(STUB_PLACEHOLDER == kPayloadOffsetPlaceholder, "the placeholder the build replaces");
static_assert(sizeof(GANTRY_PAYLOAD_MARKER) - 1 == kPayloadMarkerSize, "the marker's bytes, no terminator");
static_assert(alignof(PayloadOffsetRecord) == 4, "the record is 4-byte aligned");
asm(".section .rdata$gantry_payload_offset,\"dr\"\n"
    ".p2align 2\n"
    ".globl " STUB_RECORD_SYMBOL "\n" STUB_RECORD_SYMBOL ":\n"
    ".ascii \"" GANTRY_PAYLOAD_MARKER "\"\n"
    ".long " STUB_EXPANDED_STRING(
        STUB_PLACEHOLDER) "\n"
                          ".text\n"); // where the compiler left the assembler (top-level asm comes first)

// Skips the program name as the C runtime does for WinMain: a quoted name up
// to its closing quote, otherwise up to the first blank; then the blanks.
static char *SkipProgramName(char *line) {
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line == '"') ++line;
    } else {
        while (*line > ' ') ++line;
    }
    while (*line && *line <= ' ') ++line;
    return line;
}

extern "C" void StubEntry() {
    // First of all: the system's own DLLs load more of themselves by name as
    // windows and message boxes are made, and none may come from the folder
    // the setup was started from.
    PlatRestrictLibrarySearch();
    PlatHandle instance = PlatGetModuleHandle();
    char *commandLine = SkipProgramName(PlatGetCommandLine());
    int32_t status = LauncherMain(instance, nullptr, commandLine, SW_SHOWDEFAULT);
    PlatExitProcess(static_cast<uint32_t>(status));
}
