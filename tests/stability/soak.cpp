/*
 * fantomio-soak.exe [calls]: ten million mixed calls (by default) of every
 * export of FANTOMIO.dll, the text entry points most often, through the
 * loaded DLL, each laid out by the rules of its family (tests/host/invoke.h).
 *
 * The calls form one fixed pass, repeated: first a reset of every output,
 * then every export with arguments of many kinds in a shuffled order, so
 * that each pass starts from the same output memory and must give the same
 * results.  Results that follow the clock (an input channel 0 to 2) are
 * only checked for form; every other result is checked against the first
 * pass's, and every call for the bytes it popped and an empty x87 stack.
 * The process's private bytes and handle count, taken after the first pass
 * and at the end, must not grow beyond two pages and no handle at all.
 * Prints "soak: N passed, N failed".
 */
#include "tests/host/harness.h"
#include "tests/host/invoke.h"
#include "tests/stability/procstat.h"

#include <math.h>
#include <stdlib.h>

static const SIZE_T MEMORY_SLACK = 2 * 4096; /* two pages */

/* Arguments.  Input operations take their channel from the *_FIXED tables,
   which hold no clock channel, or in a call marked as following the clock. */
static const int32_t INTS[] = {
    0, 1, 2, 3, 4, 5, -1, 777, 65535, -65536, 123456789, 0x7FFFFFFF, (int32_t)0x80000000};
static const int32_t INTS_FIXED[] = {3, 4, 5, -1, 777, 1000000};
static const double DOUBLES[] = {0.0,          -0.0,     1.0,       2.4,   2.5,     3.5,
                                 -0.5,         0.49,     333.33,    1e300, -1e-300, 5e-324,
                                 4294967297.0, INFINITY, -INFINITY, NAN};
static const double DOUBLES_FIXED[] = {3.0, 3.49, 2.51, 4.0, -1.0, 1e10, 777.0, -2.6};
static const float SINGLES[] = {0.0f, 1.5f, -77.77f, 3.4e38f, 1e-45f, INFINITY, NAN};
// clang-format off
static const char *const TEXTS[] = {
    "0", "1", "2", "3", "-1", "", " 3.33330000000000E+002", "-7.77000000000000E+002", "1e3",
    "abc", ".5", "-0", "2.5e-324", "1e400", "  12", "1.", "9999999999999999", "1e-400",
    "1,5", "0x10", " 1.79769313486232E+308", " 4.94065645841247E-324", "12 "};
static const char *const TEXTS_FIXED[] = {"3", " 3.00000000000000E+000", "4", "-1", "2.6",
                                          "1e3", "777"};
static const int32_t CLOCK_INTS[] = {0, 1, 2};
static const double CLOCK_DOUBLES[] = {0.0, 1.0, 2.0};
static const char *const CLOCK_TEXTS[] = {"0", "1", " 2.00000000000000E+000"};
static double pointed[] = {0.0, -1.25, 333.33, 1e-310};   /* psad's written doubles */

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

struct Call {
    const ExpectedExport *e;
    const void *fn;
    uint64_t argv[2];
    bool clock;          /* the result follows the clock */
};
// clang-format on

enum { MAX_CALLS = 1024 };
static Call calls[MAX_CALLS];
static uint64_t first[MAX_CALLS]; /* the first pass's results */
static int ncalls;

static uint64_t rng = 0x2545F4914F6CDD1Dull;
static uint32_t pick(uint32_t n)
{
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return (uint32_t)(rng % n);
}

static uint64_t bits_f(float f) { return fbits(f); }

/* Input operations: what they give depends on the channel read. */
static bool reads_input(const char *op)
{
    static const char *const OPS[] = {"ea", "ead", "eadouble", "eadstr", "pead", "peas"};
    for (const char *o : OPS)
        if (!strcmp(op, o))
            return true;
    return false;
}

static void add(const ExpectedExport &e, const void *fn, bool reading, bool clock)
{
    if (ncalls == MAX_CALLS)
        return;
    Call &c = calls[ncalls++];
    c.e = &e;
    c.fn = fn;
    c.clock = clock;
    for (int i = 0; e.args[i]; i++) {
        bool channel = reading && i == 0;
        uint64_t &a = c.argv[i];
        switch (e.args[i]) {
        case 'i':
            a = (uint32_t)(clock     ? CLOCK_INTS[pick(COUNT(CLOCK_INTS))]
                           : channel ? INTS_FIXED[pick(COUNT(INTS_FIXED))]
                                     : INTS[pick(COUNT(INTS))]);
            break;
        case 'd':
            a = dbits(clock     ? CLOCK_DOUBLES[pick(COUNT(CLOCK_DOUBLES))]
                      : channel ? DOUBLES_FIXED[pick(COUNT(DOUBLES_FIXED))]
                                : DOUBLES[pick(COUNT(DOUBLES))]);
            break;
        case 'f': a = bits_f(SINGLES[pick(COUNT(SINGLES))]); break;
        case 't':
            a = (uintptr_t)(clock     ? CLOCK_TEXTS[pick(COUNT(CLOCK_TEXTS))]
                            : channel ? TEXTS_FIXED[pick(COUNT(TEXTS_FIXED))]
                                      : TEXTS[pick(COUNT(TEXTS))]);
            break;
        case 'p': /* now and then a null pointer */
            a = pick(5) ? (uintptr_t)&pointed[pick(COUNT(pointed))] : 0;
            break;
        }
    }
}

/* A text as a number that any change of a byte changes (FNV-1a). */
static uint64_t hash_text(const char *s)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 300 && s[i]; i++)
        h = (h ^ (uint8_t)s[i]) * 0x100000001B3ull;
    return h;
}

static long passed, failed;

static void fail(const Call &c, const char *what, uint64_t got, uint64_t want)
{
    if (++failed <= 20)
        printf("FAIL %s: %s (0x%llx, first pass 0x%llx)\n", c.e->name, what,
               (unsigned long long)got, (unsigned long long)want);
}

/* One call: its result as a 64-bit fingerprint in *out; false when its form
   is wrong. */
static bool run(const Call &c, uint64_t *out)
{
    Result r = invoke(c.fn, *c.e, c.argv);
    bool ok = r.popped == expected_pop(*c.e) && r.tags == 0xFFFF;
    uint64_t v = r.eax;
    switch (c.e->result) {
    case 'd':
    case 'f':
        memcpy(&v, r.st0, 8);
        v ^= (uint64_t)(r.st0[8] | r.st0[9] << 8) << 48;
        break;
    case 't':
        ok = ok && r.eax != 0 && strlen((const char *)r.eax) < 300;
        v = ok ? hash_text((const char *)r.eax) : 0;
        break;
    case 'P':
        ok = ok && r.eax != 0;
        if (ok)
            memcpy(&v, (const void *)r.eax, 8);
        break;
    case 'Q':
        ok = ok && r.eax != 0;
        if (ok)
            v = *(const uint32_t *)r.eax;
        break;
    }
    if (!ok)
        fail(c, "popped bytes, x87 stack or result pointer wrong", (uint64_t)r.popped,
             (uint64_t)expected_pop(*c.e));
    *out = v;
    return ok;
}

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    long total = argc > 1 ? atol(argv[1]) : 10000000L;
    HMODULE dll = load_fantomio();

    /* The pass: outputs reset first ... */
    static const ExpectedExport *reset_sa = 0, *reset_sad = 0, *reset_sb = 0;
    for (const ExpectedExport &e : EXPECTED) {
        if (!strcmp(e.name, "stdsa"))
            reset_sa = &e;
        if (!strcmp(e.name, "stdsad"))
            reset_sad = &e;
        if (!strcmp(e.name, "stdsb"))
            reset_sb = &e;
    }
    if (!reset_sa || !reset_sad || !reset_sb) {
        printf("stdsa, stdsad or stdsb not in the export list\n");
        return 1;
    }
    Call resets[6] = {
        {reset_sa, entry(dll, "stdsa"), {0, 0}, false},
        {reset_sad, entry(dll, "stdsad"), {0, 0}, false},
    };
    for (int k = 0; k < 4; k++)
        resets[2 + k] = {reset_sb, entry(dll, "stdsb"), {(uint64_t)k, 0}, false};
    for (const Call &c : resets)
        calls[ncalls++] = c;

    /* ... then every export a few times, the text entry points most often
       (a majority of the calls), and each input operation once more on a
       clock channel. */
    char buf[64];
    for (const ExpectedExport &e : EXPECTED) {
        const void *fn = entry(dll, e.name);
        if (!fn)
            continue;
        const char *op = op_of(e.name, buf);
        bool reading = reads_input(op);
        int times = strstr(e.name, "str") ? 20 : 3;
        for (int k = 0; k < times; k++)
            add(e, fn, reading, false);
        if (reading)
            add(e, fn, true, true);
    }
    for (int i = ncalls - 1; i > 6; i--) { /* shuffled, resets kept first */
        int j = 6 + (int)pick((uint32_t)(i - 6 + 1));
        Call t = calls[i];
        calls[i] = calls[j];
        calls[j] = t;
    }

    long passes = (total + ncalls - 1) / ncalls;
    SIZE_T mem0 = 0;
    DWORD handles0 = 0;
    for (long p = 0; p < passes; p++) {
        for (int i = 0; i < ncalls; i++) {
            const Call &c = calls[i];
            uint64_t v;
            if (!run(c, &v))
                continue;
            if (p == 0)
                first[i] = v;
            if (c.clock || v == first[i])
                ++passed;
            else
                fail(c, "result differs from the first pass", v, first[i]);
        }
        if (p == 0) {
            mem0 = private_bytes();
            handles0 = handle_count();
        }
    }
    SIZE_T mem1 = private_bytes();
    DWORD handles1 = handle_count();
    printf("%ld calls (%ld passes of %d); private bytes %lu -> %lu, handles %lu -> %lu\n",
           passes * ncalls, passes, ncalls, (unsigned long)mem0, (unsigned long)mem1,
           (unsigned long)handles0, (unsigned long)handles1);

    g_context = "soak";
    CHECK(mem0 > 0, "GetProcessMemoryInfo gave no private bytes");
    CHECK(mem1 <= mem0 + MEMORY_SLACK, "private bytes grew by %ld", (long)mem1 - (long)mem0);
    CHECK(handles1 <= handles0, "handle count grew from %lu to %lu", (unsigned long)handles0,
          (unsigned long)handles1);
    FreeLibrary(dll);
    printf("soak: %ld passed, %ld failed\n", passed + g_passed, failed + g_failed);
    return failed + g_failed ? 1 : 0;
}
