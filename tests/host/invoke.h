/*
 * Calling an export from its hand-written signature (expected.h), with the
 * stack and registers laid out by the rules of its family.
 */
#ifndef FANTOMIO_INVOKE_H
#define FANTOMIO_INVOKE_H

#include "expected.h"
#include "harness.h"

struct Result {
    uint32_t eax;
    uint8_t st0[10];
    int popped;
    uint16_t tags;
};

/* The stack words (nearest the return address first; their count is
   returned) and the EAX, EDX, ECX values of a call of e with argv. */
int lay_out(const ExpectedExport &e, const uint64_t *argv, uint32_t words[16], uint32_t regs[3]);

/* argv: one value per argument: integers, double or single bits, pointers. */
Result invoke(const void *fn, const ExpectedExport &e, const uint64_t *argv);

/* Bytes the callee must pop: every stack argument in stdcall, the
   floating-point ones in the register family, none in cdecl. */
int expected_pop(const ExpectedExport &e);

/* The operation an export ends in: "stdea", "_cea" and "ea" are all "ea";
   "pstdead" is "pead", "pstdeas" and "pceas" are "peas". */
const char *op_of(const char *name, char *buf);

/* Every exported address of one operation, aliases included. */
struct OpEntry { const char *label; const void *fn; const ExpectedExport *e; };
int entries_of(HMODULE dll, const char *op, OpEntry *out, int max);

#endif
