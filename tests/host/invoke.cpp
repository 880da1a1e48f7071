/*
 * Turns a signature from the expected-exports table and an array of 64-bit argument slots into a
 * real call, and keeps what came back. lay_out() splits the slots into stack words and register
 * values, raw_call_of() packs them with the target address, and invoke() runs the call and copies
 * its outcome into a Result; call_named() starts from a name instead. The remaining functions
 * serve the checks around a call: the bytes it should pop, its arguments as text, and the entry
 * points that share one operation.
 */
#include "tests/host/invoke.h"

#include "exports/shapes.h"

/* Bytes a callee pops: every stack argument in stdcall, the floating-point
   ones in the register family, none in cdecl. */
static bool on_stack(char kind, char family) { return family != 'r' || kind == 'd' || kind == 'f'; }
// Only a double takes two stack words; integers, singles, texts and pointers take one.
static int size_of(char kind) { return kind == 'd' ? 8 : 4; }

int expected_pop(const ExpectedExport &e)
{
    if (e.family == 'c' || sizeof(void *) == 8)
        return 0;
    // With arguments "id", stdcall pops 4 + 8 = 12 bytes; the register family pops 8, as the
    // integer travels in a register.
    int n = 0;
    for (const char *a = e.args; *a; ++a)
        if (on_stack(*a, e.family))
            n += size_of(*a);
    return n;
}

#if !defined(__x86_64__) /* x64: raw_call_of() in tests/host64/call.cpp */
/* The layout follows the families' rules of exports/shapes.h; the bytes
   popped are checked against expected_pop(), the test's own rule. */
int lay_out(const ExpectedExport &e, const uint64_t *argv, uint32_t words[16], uint32_t regs[3])
{
    uint32_t argw[4][2] = {};
    for (int i = 0; e.args[i] && i < 4; ++i) {
        // Low half first, the order a double has in memory: 1.0 gives 0, then 0x3FF00000.
        argw[i][0] = (uint32_t)argv[i];
        argw[i][1] = (uint32_t)(argv[i] >> 32);
    }
    shapes::Family f = e.family == 'r' ? shapes::REG : e.family == 's' ? shapes::STD : shapes::CDC;
    return shapes::lay_out(f, e.args, argw, regs, words);
}

RawCall raw_call_of(const void *fn, const ExpectedExport &e, const uint64_t *argv,
                    uint32_t words[16])
{
    uint32_t regs[3];
    RawCall c;
    // Whatever is not set below, x87_in and df included, stays zero: a plain call loads no host
    // state.
    memset(&c, 0, sizeof c);
    c.nwords = (uint32_t)lay_out(e, argv, words, regs);
    c.fn = fn;
    c.eax = regs[0];
    c.edx = regs[1];
    c.ecx = regs[2];
    // Only the pointer is kept, so the caller's array must outlive the returned RawCall.
    c.words = words;
    // These two results come back in ST(0); the other kinds use EAX.
    c.fp_result = e.result == 'd' || e.result == 'f';
    return c;
}
#endif

Result invoke(const void *fn, const ExpectedExport &e, const uint64_t *argv)
{
    uint32_t words[16];
    RawCall c = raw_call_of(fn, e, argv, words);
    raw_call(&c);

    Result r;
    r.eax = c.out_eax;
    memcpy(r.st0, c.st0, 10);
    r.popped = c.popped;
    r.tags = c.fpu_tags;
    return r;
}

const ExpectedExport *signature_of(const char *name)
{
    for (const ExpectedExport &e : EXPECTED)
        if (!strcmp(e.name, name) || (e.alias && !strcmp(e.alias, name)))
            return &e;
    return nullptr;
}

Result call_named(HMODULE dll, const char *name, const uint64_t *argv)
{
    Result r;
    memset(&r, 0, sizeof r);
    const ExpectedExport *e = signature_of(name);
    const void *fn = (const void *)GetProcAddress(dll, name);
    if (!e || !fn)
        CHECK(0, "%s cannot be called: %s", name,
              e ? "not exported" : "no such export in expected.h");
    else
        r = invoke(fn, *e, argv);
    return r;
}

const char *args_text(const ExpectedExport &e, const uint64_t *argv, char *buf, size_t n)
{
    // snprintf returns the length it wanted, so after a cut text this can pass n; the loop test
    // then stops before n - at wraps around.
    size_t at = 0;
    buf[0] = 0;
    for (int i = 0; e.args[i] && at < n; ++i) {
        const char *sep = i ? ", " : "";
        uint64_t a = argv[i];
        int w = 0;
        switch (e.args[i]) {
        case 'i': w = snprintf(buf + at, n - at, "%s%d", sep, (int32_t)a); break;
        case 'd':
            // Only a NaN differs from itself; its bits are printed because %.17g would hide the
            // payload.
            if (dval(a) != dval(a))
                w = snprintf(buf + at, n - at, "%sNaN 0x%016llX", sep, (unsigned long long)a);
            else
                w = snprintf(buf + at, n - at, "%s%.17g", sep, dval(a));
            break;
        case 'f':
            w = snprintf(buf + at, n - at, "%s0x%08X (%.9g)", sep, (uint32_t)a,
                         (double)fval((uint32_t)a));
            break;
        case 't':
            w = snprintf(buf + at, n - at, "%s%s", sep, quoted((const char *)(uintptr_t)a).c_str());
            break;
        case 'p':
            // A non-null pointer is read here, so it must point to a whole double.
            w = a ? snprintf(buf + at, n - at, "%s&0x%016llX", sep,
                             (unsigned long long)dbits(*(const double *)(uintptr_t)a))
                  : snprintf(buf + at, n - at, "%sNULL", sep);
            break;
        }
        if (w > 0)
            at += (size_t)w;
    }
    return buf;
}

const char *op_of(const char *name, char *buf)
{
    if (!strncmp(name, "std", 3))
        name += 3;
    else if (!strncmp(name, "_c", 2))
        name += 2;
    else if (!strncmp(name, "pstd", 4) || !strncmp(name, "pc", 2)) {
        buf[0] = 'p';
        // The second letter tells the prefixes apart: 's' means "pstd", else "pc". "psad" matches
        // neither and is copied whole below.
        strcpy(buf + 1, name + (name[1] == 's' ? 4 : 2));
        return buf;
    }
    strcpy(buf, name);
    return buf;
}

int entries_of(HMODULE dll, const char *op, OpEntry *out, int max)
{
    int n = 0;
    char buf[64];
    for (const ExpectedExport &e : EXPECTED) {
        if (strcmp(op_of(e.name, buf), op) != 0)
            continue;
        // fn may be null here: a name that is not exported still gets its entry, so that callers
        // can report it.
        if (n < max)
            out[n++] = {e.name, (const void *)GetProcAddress(dll, e.name), &e};
        if (e.alias && n < max)
            out[n++] = {e.alias, (const void *)GetProcAddress(dll, e.alias), &e};
    }
    return n;
}

int entries_checked(HMODULE dll, const char *op, OpEntry *out, int max)
{
    OpEntry all[8];
    int n = entries_of(dll, op, all, 8), kept = 0;
    CHECK(n > 0, "no entry point for %s", op);
    for (int i = 0; i < n; ++i)
        if (!all[i].fn)
            CHECK(0, "%s is not exported", all[i].label);
        else if (kept < max)
            out[kept++] = all[i];
    return kept;
}
