/* header_c.c: sdk/gantry.h compiled as C, with the export prototypes, and
 * its entry helpers offered to the C++ tests (entries_test.cpp), so that
 * both languages are seen to agree. */
#define GANTRY_LIBRARY_EXPORTS
#include "sdk/gantry.h"

uint32_t HeaderSizeInC(uint8_t nameLength);
int64_t EntriesEndInC(const InstallContext *context, uint8_t nameLength);

uint32_t HeaderSizeInC(uint8_t nameLength) { return GantryPayloadHeaderSize(nameLength); }

int64_t EntriesEndInC(const InstallContext *context, uint8_t nameLength) {
    return GantryLauncherEntriesEnd(context, nameLength);
}
