/*
 * Calling an export from its hand-written signature (expected.h), with the
 * stack and registers laid out by the rules of its family.
 */
#ifndef FANTOMIO_TESTS_HOST_INVOKE_H
#define FANTOMIO_TESTS_HOST_INVOKE_H

#include <vector>

#include "tests/host/expected.h"
#include "tests/host/harness.h"

/* Arguments, one 64-bit slot each: a double's or a single's bits, an
   integer, a text, a pointer. */
inline uint64_t D(double d) { return dbits(d); }
inline uint64_t F(float f) { return fbits(f); }
inline uint64_t I(int32_t i) { return (uint32_t)i; }
inline uint64_t T(const char *s) { return (uint64_t)(uintptr_t)s; }
inline uint64_t P(const void *p) { return (uint64_t)(uintptr_t)p; }

struct Result {
    uintptr_t eax; /* EAX, or RAX of a 64-bit host */
    uint8_t st0[10];
    int popped;
    uint16_t tags;
};

/* The stack words (nearest the return address first; their count is
   returned) and the EAX, EDX, ECX values of a call of e with argv. */
int lay_out(const ExpectedExport &e, const uint64_t *argv, uint32_t words[16], uint32_t regs[3]);

/* A plain raw call of fn by e's signature, its stack words in words. */
RawCall raw_call_of(const void *fn, const ExpectedExport &e, const uint64_t *argv,
                    uint32_t words[16]);

/* argv: one value per argument: integers, double or single bits, pointers. */
Result invoke(const void *fn, const ExpectedExport &e, const uint64_t *argv);

/* The signature of an export, by its name or its alias; 0 when unknown. */
const ExpectedExport *signature_of(const char *name);

/* A call of the export of dll named name; when it has no signature or is
   not exported, a failed check and a result of zeros. */
Result call_named(HMODULE dll, const char *name, const uint64_t *argv);

/* The arguments of a call of e, for messages: "3, 0.5, \"abc\"". */
const char *args_text(const ExpectedExport &e, const uint64_t *argv, char *buf, size_t n);

/* Bytes the callee must pop: every stack argument in stdcall, the
   floating-point ones in the register family, none in cdecl; none in
   x64. */
int expected_pop(const ExpectedExport &e);

/* The operation an export ends in: "stdea", "_cea" and "ea" are all "ea";
   "pstdead" is "pead", "pstdeas" and "pceas" are "peas". */
const char *op_of(const char *name, char *buf);

/* Every exported address of one operation, aliases included. */
struct OpEntry {
    const char *label;
    const void *fn;
    const ExpectedExport *e;
};
int entries_of(HMODULE dll, const char *op, OpEntry *out, int max);

/* The same, but only the names exported: a failed check when op has no
   entry point, and one for each name that is not exported. */
int entries_checked(HMODULE dll, const char *op, OpEntry *out, int max);

/* The exported entry points of each row's operation (rows[i].op), with a
   check that the operation has some and one for each name that it is
   exported. */
struct OpEntries {
    OpEntry en[8];
    int n;
};
template <class Row> std::vector<OpEntries> entries_of_rows(HMODULE dll, const Row *rows, size_t n)
{
    std::vector<OpEntries> v(n);
    for (size_t i = 0; i < n; ++i) {
        OpEntry all[8];
        int found = entries_of(dll, rows[i].op, all, 8);
        CHECK(found > 0, "no entry point for %s", rows[i].op);
        v[i].n = 0;
        for (int k = 0; k < found; ++k) {
            CHECK(all[k].fn != nullptr, "%s missing", all[k].label);
            if (all[k].fn)
                v[i].en[v[i].n++] = all[k];
        }
    }
    return v;
}

#endif
