// loader.h: how the installer loads the system DLLs it needs only for some
// runs (the shell's folder queries and link object, the common controls of
// the pages), and how it narrows the DLL search of its process. Windows
// only, for the real side of the seam and the pages (loader.cpp).
#ifndef GANTRY_INSTALLER_SYSTEM_LOADER_H
#define GANTRY_INSTALLER_SYSTEM_LOADER_H

#include <windows.h>

// Libraries loaded by name from then on come from the system folder alone,
// where the platform can say so, and never from the current folder.
void RestrictLibrarySearch();
// A system DLL loaded by its full path in the system folder (never one
// planted beside the setup), or, when the setup's manifest redirects it to a
// side-by-side assembly (the common controls 6), by name from there; null
// when neither loads. Such libraries are loaded when first
// needed rather than imported: a silent run pays for none of them, and the
// library still loads where a function it looks up is missing.
HMODULE LoadSystemLibrary(const char *name);
// GetProcAddress's result as the function it is; through void (*)(), the
// one cast between function types the compiler takes as deliberate.
template <typename Function> Function LookUp(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

#endif // GANTRY_INSTALLER_SYSTEM_LOADER_H
