// selftest.cpp: selftest.exe, the end-to-end harness's check of itself.
//
// A GUI program that shows one message box with no owner and exits with a
// status whose high half is nonzero (0x10002), so that the harness's test
// proves that the runner sees the box, answers it, and reads the whole
// 32-bit exit status, which the exit status of the Wine process on the host
// would cut to 8 bits.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "Gantry harness self-test", "Selftest", MB_OK);
    return 0x10002;
}
