// stub_entry.cpp: the process entry point of gantry-stub.exe.
//
// The stub carries no C runtime: this is the whole start-up. It finds the
// module handle and the command line without the program name, runs
// LauncherMain and exits with its status. It also defines the payload-offset
// record that the build patches with the file's final size.
#include "launcher/launcher.h"
#include "launcher/payload_offset.h"
#include "platform/constants.h"
#include "platform/platform.h"

extern "C" const volatile PayloadOffsetRecord payloadOffsetRecord = {
    {'G', 'a', 'n', 't', 'r', 'y', 'P', 'a', 'y', 'O', 'f', 's'}, kPayloadOffsetPlaceholder};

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
    PlatHandle instance = PlatGetModuleHandle();
    char *commandLine = SkipProgramName(PlatGetCommandLine());
    int32_t status = LauncherMain(instance, nullptr, commandLine, SW_SHOWDEFAULT);
    PlatExitProcess(static_cast<uint32_t>(status));
}
