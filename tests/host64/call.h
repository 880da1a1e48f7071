/*
 * The test hosts' call of an entry point, for 64-bit hosts: what
 * probe/rawcall.h is to the 32-bit ones, with the same fields where they
 * mean the same.  x64 has one convention, so the call is a compiler's own
 * call through a pointer typed by the signature's letters (arguments in
 * RCX/RDX or XMM0/XMM1, results in RAX or XMM0), made through a thunk that
 * passes the arguments on untouched and around the call does what the
 * fields ask: loads an x87 state, sets the direction flag, measures the
 * stack pointer, stores the x87 state.
 */
#ifndef FANTOMIO_TESTS_HOST64_CALL_H
#define FANTOMIO_TESTS_HOST64_CALL_H

#include <stdint.h>

struct ExpectedExport;

/*
 * After the call: popped holds the bytes the callee removed from the stack
 * (none in x64), out_eax its integer or pointer result (RAX: an integer's
 * low 32 bits, zero-extended) and, for a double or single result, st0 that
 * value widened exactly to 80 bits (a signalling NaN stays signalling, as
 * XMM0 holds it); fpu_tags is the x87 tag word after the call (0xFFFF:
 * the stack empty).
 *
 *  - x87_in: a whole x87 state, as FNSAVE stores it, loaded just before the
 *    call; x87_out: the x87 state stored right after it, in place of
 *    fpu_tags;
 *  - df: the direction flag set just before the call, cleared right after;
 *  - in_call: 1 from just before the call to just after it;
 *  - frame: the thunk's own stack, for raw_call_way_out.
 */
struct RawCall {
    const void *fn;
    const char *args; /* the signature's letters (tests/host/expected.h) */
    char result;
    uint64_t argv[2];
    uintptr_t out_eax;
    uint8_t st0[12];
    int32_t popped;
    uint16_t fpu_tags;
    const void *x87_in; /* 108 bytes */
    void *x87_out;      /* 108 bytes */
    uint32_t df;
    volatile uint32_t in_call;
    uint64_t frame;
};

void raw_call(RawCall *c);

/* Where an exception handler or another thread sends a call it ends: RIP
   here and RBX the RawCall, anywhere in the callee.  raw_call then returns
   with the direction flag clear and, with x87_out, the x87 state stored;
   out_eax, popped, st0 and fpu_tags are left as they were. */
extern "C" void raw_call_way_out(void);

#endif
