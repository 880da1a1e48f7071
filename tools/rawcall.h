/*
 * A call of a 32-bit x86 function laid out by hand, for hosts that must
 * reach an entry point of any convention and see what it did: the test
 * hosts and fantomio-probe.
 */
#ifndef FANTOMIO_RAWCALL_H
#define FANTOMIO_RAWCALL_H

#include <stdint.h>

/*
 * eax/edx/ecx are loaded and words[0] is pushed last (so it lies nearest
 * the return address).  After the call, popped holds the bytes the callee
 * removed, out_eax/out_edx its integer result and, when fp_result is set,
 * st0 the 80-bit value it left on the x87 stack; fpu_tags is the x87 tag
 * word after that (0xFFFF: stack empty).  The caller's stack pointer is
 * restored whatever the callee popped.
 */
struct RawCall {
    const void *fn;          /* 0 */
    uint32_t eax, edx, ecx;  /* 4, 8, 12 */
    uint32_t nwords;         /* 16 */
    const uint32_t *words;   /* 20 */
    uint32_t fp_result;      /* 24 */
    uint32_t out_eax;        /* 28 */
    uint32_t out_edx;        /* 32 */
    uint8_t st0[12];         /* 36 */
    int32_t popped;          /* 48 */
    uint16_t fpu_tags;       /* 52 */
};

extern "C" void raw_call(RawCall *c);

#endif
