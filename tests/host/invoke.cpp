#include "invoke.h"

static bool on_stack(char kind, char family) { return family != 'r' || kind == 'd' || kind == 'f'; }
static int size_of(char kind) { return kind == 'd' ? 8 : 4; }

int expected_pop(const ExpectedExport &e)
{
    if (e.family == 'c')
        return 0;
    int n = 0;
    for (const char *a = e.args; *a; ++a)
        if (on_stack(*a, e.family))
            n += size_of(*a);
    return n;
}

int lay_out(const ExpectedExport &e, const uint64_t *argv, uint32_t words[16], uint32_t regs[3])
{
    int nwords = 0, nregs = 0, nargs = (int)strlen(e.args);
    regs[0] = regs[1] = regs[2] = 0;
    /* Stack words, nearest the return address first: declaration order in
       stdcall and cdecl, reverse declaration order in the register family. */
    for (int k = 0; k < nargs; ++k) {
        int i = e.family == 'r' ? nargs - 1 - k : k;
        char kind = e.args[i];
        if (!on_stack(kind, e.family))
            continue;
        words[nwords++] = (uint32_t)argv[i];
        if (kind == 'd')
            words[nwords++] = (uint32_t)(argv[i] >> 32);
    }
    for (int i = 0; i < nargs; ++i)
        if (!on_stack(e.args[i], e.family) && nregs < 3)
            regs[nregs++] = (uint32_t)argv[i];
    return nwords;
}

Result invoke(const void *fn, const ExpectedExport &e, const uint64_t *argv)
{
    uint32_t words[16], regs[3];
    int nwords = lay_out(e, argv, words, regs);

    RawCall c;
    memset(&c, 0, sizeof c);
    c.fn = fn;
    c.eax = regs[0];
    c.edx = regs[1];
    c.ecx = regs[2];
    c.nwords = (uint32_t)nwords;
    c.words = words;
    c.fp_result = e.result == 'd' || e.result == 'f';
    raw_call(&c);

    Result r;
    r.eax = c.out_eax;
    memcpy(r.st0, c.st0, 10);
    r.popped = c.popped;
    r.tags = c.fpu_tags;
    return r;
}

const char *op_of(const char *name, char *buf)
{
    if (!strncmp(name, "std", 3))
        name += 3;
    else if (!strncmp(name, "_c", 2))
        name += 2;
    else if (!strncmp(name, "pstd", 4) || !strncmp(name, "pc", 2)) {
        buf[0] = 'p';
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
        if (n < max)
            out[n++] = {e.name, (const void *)GetProcAddress(dll, e.name), &e};
        if (e.alias && n < max)
            out[n++] = {e.alias, (const void *)GetProcAddress(dll, e.alias), &e};
    }
    return n;
}
