/*
 * A call of a 32-bit x86 function laid out by hand, for hosts that must
 * reach an entry point of any convention and see what it did: the test
 * hosts and fantomio-probe.
 */
#ifndef FANTOMIO_PROBE_RAWCALL_H
#define FANTOMIO_PROBE_RAWCALL_H

#include <stdint.h>

/*
 * eax/edx/ecx are loaded and words[0] is pushed last (so it lies nearest
 * the return address).  After the call, popped holds the bytes the callee
 * removed, out_eax/out_edx its integer result and, when fp_result is set,
 * st0 the 80-bit value it left on the x87 stack; fpu_tags is the x87 tag
 * word after that (0xFFFF: stack empty).  The caller's stack pointer is
 * restored whatever the callee popped.
 *
 * The fields from x87_in on are for hosts that call from a state of their
 * own making; left zero, the call is a plain one:
 *  - x87_in: a whole x87 state, as FNSAVE stores it, loaded (FRSTOR) just
 *    before the call;
 *  - x87_out: the x87 state stored (FNSAVE, which then resets the x87)
 *    right after the call, in place of st0 and fpu_tags;
 *  - df: the direction flag set just before the call, cleared right after;
 *  - in_call: 1 from just before the call to just after it;
 *  - frame: the trampoline's own stack, for raw_call_way_out.
 */
struct RawCall {
    const void *fn;            /* 0 */
    uint32_t eax, edx, ecx;    /* 4, 8, 12 */
    uint32_t nwords;           /* 16 */
    const uint32_t *words;     /* 20 */
    uint32_t fp_result;        /* 24 */
    uint32_t out_eax;          /* 28 */
    uint32_t out_edx;          /* 32 */
    uint8_t st0[12];           /* 36 */
    int32_t popped;            /* 48 */
    uint16_t fpu_tags;         /* 52 */
    uint16_t unused;           /* 54 */
    const void *x87_in;        /* 56: 108 bytes */
    void *x87_out;             /* 60: 108 bytes */
    uint32_t df;               /* 64 */
    volatile uint32_t in_call; /* 68 */
    uint32_t frame;            /* 72 */
};

extern "C" void raw_call(RawCall *c);

/* Where an exception handler or another thread sends a call it ends: EIP
   here and EBX the RawCall, anywhere in the callee.  raw_call then returns
   with the direction flag clear and, with x87_out, the x87 state stored;
   out_eax, out_edx, popped, st0 and fpu_tags are left as they were. */
extern "C" void raw_call_way_out(void);

#endif
