/*
 * What the win32 hosts of the corpus share (tests/coverage/win32_host.cpp,
 * tests/diff/dll_host.cpp): the host's control word set, what a call left
 * in the x87's control and status words, an export looked up by name, and
 * their own reading of the channel rule.
 */
#ifndef FANTOMIO_TESTS_COVERAGE_HOST_CALLS_H
#define FANTOMIO_TESTS_COVERAGE_HOST_CALLS_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* The channel of a double: to nearest, ties to even, the low 32 bits of
   the whole number; 0 from 2^63 on, for the infinities and NaN.  On its
   bits, as the host's rounding mode may be any. */
inline int32_t channel_of(double v)
{
    uint64_t b;
    memcpy(&b, &v, 8);
    const int x = (int)(b >> 52 & 0x7FF), e = x - 1075; /* |v| = m x 2^e */
    const uint64_t m = (b & ((1ull << 52) - 1)) | 1ull << 52;
    if (x == 0 || e < -53 || e >= 11) /* below 0.5, or from 2^63 on */
        return 0;
    uint64_t r = m << (e > 0 ? e : 0);
    if (e < 0) {
        const uint64_t q = m >> -e, rest = m & ((1ull << -e) - 1), half = 1ull << (-e - 1);
        r = q + (rest > half || (rest == half && (q & 1)));
    }
    return (int32_t)(uint32_t)(b >> 63 ? 0 - r : r);
}

/* The number text of a whole number of at most ten digits: its digits are
   exact, so the device's rounding plays no part.  In integers, as the
   host's word may unmask the inexact exception. */
inline std::string whole_text(int32_t c)
{
    const std::string d = std::to_string(c < 0 ? 0u - (uint32_t)c : (uint32_t)c);
    char e[8];
    snprintf(e, sizeof e, "E+%03d", (int)d.size() - 1);
    return (c < 0 ? "-" : " ") + d.substr(0, 1) + "." + d.substr(1) +
           std::string(15 - d.size(), '0') + e;
}

}   // namespace host_calls

#endif
