/*
 * What the win32 hosts of the corpus share (tests/coverage/win32_host.cpp,
 * tests/diff/dll_host.cpp): the host's control word set, what a call left
 * in the x87's control and status words, and an export looked up by name.
 */
#ifndef FANTOMIO_TESTS_COVERAGE_HOST_CALLS_H
#define FANTOMIO_TESTS_COVERAGE_HOST_CALLS_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/diff/corpus.h"

namespace host_calls {

inline void set_control_word(uint16_t cw) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

/* After a call: the host's word as it was (Wine sets the reserved bit 6
   in system calls: the defined bits), no fault left pending; else what is
   wrong. */
inline std::string state_after(uint16_t host)
{
    uint16_t cw, sw;
    __asm__ volatile("fnstcw %0\n\tfnstsw %1" : "=m"(cw), "=m"(sw));
    if ((cw & 0x1F3F) != (host & 0x1F3F))
        return "control word " + corpus::hex16(cw).substr(12);
    if (sw & ~cw & 0x3F)
        return "pending faults " + corpus::hex16(sw & ~cw & 0x3F).substr(14);
    return "";
}

/* The export, or the host ends saying which is missing. */
inline void *entry(HMODULE dll, const char *name)
{
    void *p = (void *)GetProcAddress(dll, name);
    if (!p) {
        printf("FAIL %s is not exported\n", name);
        exit(1);
    }
    return p;
}

}   // namespace host_calls

#endif
