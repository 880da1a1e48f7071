// Loading and unloading leave the thread's floating-point settings alone.
#include "tests/host/harness.h"

// Runs a load and unload of the DLL under each pairing of four control words and three MXCSR
// values, reading both registers before, between and after, and checks the readings only once the
// default state is back.
void test_load(void)
{
    const uint16_t cws[] = {0x027F, 0x1332, 0x037F, 0x007F};
    const uint32_t mxs[] = {0x1F80, 0x0000, 0x9FC0};
    for (uint16_t cw : cws)
        for (uint32_t mx : mxs) {
            set_cw(cw);
            set_mxcsr(mx);
            // The baseline is read back from the registers, so later readings are compared with
            // what they held, not with the constants.
            uint16_t cw0 = get_cw();
            uint32_t mx0 = get_mxcsr();
            HMODULE h =
                LoadLibraryA(getenv("FANTOMIO_DLL") ? getenv("FANTOMIO_DLL") : "FANTOMIO.dll");
            uint16_t cw1 = get_cw();
            uint32_t mx1 = get_mxcsr();
            // A failed load leaves freed false without calling FreeLibrary on a null handle.
            BOOL freed = h && FreeLibrary(h);
            uint16_t cw2 = get_cw();
            uint32_t mx2 = get_mxcsr();
            // CHECK must not run in the tested state: 0x1332 unmasks invalid, zero-divide and
            // overflow, and an MXCSR of 0 unmasks every SSE exception.
            set_cw(0x027F);
            set_mxcsr(0x1F80);
            CHECK(h, "LoadLibrary with cw 0x%04X, MXCSR 0x%04X failed: %lu", cw, mx,
                  GetLastError());
            CHECK(freed, "FreeLibrary with cw 0x%04X, MXCSR 0x%04X failed", cw, mx);
            /* Wine sets the reserved bit 6 on system calls: compare the defined bits. */
            CHECK((cw1 & 0x1F3F) == (cw0 & 0x1F3F),
                  "control word 0x%04X after load, expected 0x%04X", cw1, cw0);
            CHECK((cw2 & 0x1F3F) == (cw0 & 0x1F3F),
                  "control word 0x%04X after unload, expected 0x%04X", cw2, cw0);
            // All bits count here, including the sticky exception flags, so an inexact SSE
            // operation that leaves its flag set during loading fails too.
            CHECK(mx1 == mx0, "MXCSR 0x%04X after load, expected 0x%04X", mx1, mx0);
            CHECK(mx2 == mx0, "MXCSR 0x%04X after unload, expected 0x%04X", mx2, mx0);
        }
}
