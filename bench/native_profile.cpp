/*
 * native_profile [calls]: the benchmark's code paths on the native core
 * (fantomio_core of the native build), for counting instructions with
 * callgrind (bench/profile.sh).  Each p_* function below makes the given
 * number of calls of one path; the entry points' bodies are rebuilt here
 * from the same headers (ops.h, ieee.h) that entries.cpp uses.
 *
 * Clock paths read a fixed clock (horloge_source), so that what is counted
 * is the arithmetic around the reading and not the platform's clock.
 */
#include <charconv>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "clock.h"
#include "numtext.h"
#include "ops.h"
#include "inputs.h"

#define PATH extern "C" __attribute__((noinline)) void

static volatile uint64_t sink;
static volatile long double sink_x;

/* What entries.cpp does with a result: its extended form loaded. */
static inline long double x87_load(X87Bits x)
{
    long double r = 0;
    __builtin_memcpy(&r, &x, 10);
    return r;
}

static double typical[NIN], extreme[NIN];
static char numtexts[NIN][CHAINE_MAX], shorts[NIN][CHAINE_MAX];
static size_t numlen[NIN], shortlen[NIN];

static uint64_t bits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }

static uint64_t ead_bits(int32_t n) { uint64_t slot; return f64_of_double(op::ead(n, slot)); }
static uint64_t eadouble_bits(uint64_t x) { uint64_t slot; return f64_of_double(op::eadouble(x, slot)); }

static HorlogeLecture fixed_clock(void) { return {2026, 12, 22, 14, 35, 7, 123}; }

PATH p_ead3(long n) { for (long i = 0; i < n; i++) sink_x = x87_load(x87_of_f64(ead_bits(3))); }
PATH p_ea3(long n) { for (long i = 0; i < n; i++) sink = (uint32_t)op::ea(3); }
PATH p_eadouble3(long n)
{
    for (long i = 0; i < n; i++) sink_x = x87_load(x87_of_f64(eadouble_bits(0x4008000000000000ull)));
}
PATH p_rsas0(long n) { for (long i = 0; i < n; i++) sink_x = x87_load(x87_of_f64(f64_of_f32(op::rsas(0)))); }
PATH p_ea0(long n) { for (long i = 0; i < n; i++) sink = (uint32_t)op::ea(0); }
PATH p_ea1(long n) { for (long i = 0; i < n; i++) sink = (uint32_t)op::ea(1); }
PATH p_ead2(long n) { for (long i = 0; i < n; i++) sink_x = x87_load(x87_of_f64(ead_bits(2))); }

PATH p_chainedenombre_20(long n)
{
    char out[CHAINE_MAX];
    for (long i = 0; i < n; i++) sink = CHAINEDENOMBRE(bits(typical[i & (NIN - 1)]), out);
}
PATH p_chainedenombre_308(long n)
{
    char out[CHAINE_MAX];
    for (long i = 0; i < n; i++) sink = CHAINEDENOMBRE(bits(extreme[i & (NIN - 1)]), out);
}
PATH p_to_chars_20(long n)
{
    char out[64];
    for (long i = 0; i < n; i++)
        sink = (uintptr_t)std::to_chars(out, out + 64, typical[i & (NIN - 1)], std::chars_format::scientific, 14).ptr;
}
PATH p_snprintf_308(long n)
{
    char out[64];
    for (long i = 0; i < n; i++) sink = snprintf(out, 64, "%.14E", extreme[i & (NIN - 1)]);
}
PATH p_nombredechaine_22(long n)
{
    for (long i = 0; i < n; i++) sink = NOMBREDECHAINE(numtexts[i & (NIN - 1)], numlen[i & (NIN - 1)]);
}
PATH p_nombredechaine_short(long n)
{
    for (long i = 0; i < n; i++) sink = NOMBREDECHAINE(shorts[i & (NIN - 1)], shortlen[i & (NIN - 1)]);
}
PATH p_from_chars_22(long n)
{
    for (long i = 0; i < n; i++) {
        const char *t = numtexts[i & (NIN - 1)];
        double d;
        t += strspn(t, " ");
        std::from_chars(t, numtexts[i & (NIN - 1)] + numlen[i & (NIN - 1)], d);
        sink = bits(d);
    }
}
PATH p_from_chars_short(long n)
{
    for (long i = 0; i < n; i++) {
        double d;
        std::from_chars(shorts[i & (NIN - 1)], shorts[i & (NIN - 1)] + shortlen[i & (NIN - 1)], d);
        sink = bits(d);
    }
}

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 100000;
    horloge_source(fixed_clock);
    random_doubles(typical, 20);
    random_doubles(extreme, 308);
    double xs[NIN];
    random_doubles(xs, 20);
    for (int i = 0; i < NIN; i++) {
        numlen[i] = CHAINEDENOMBRE(bits(xs[i]), numtexts[i]);
        short_text(shorts[i]);
        shortlen[i] = strlen(shorts[i]);
    }

    p_ea3(n); p_ead3(n); p_eadouble3(n); p_rsas0(n);
    p_ea0(n); p_ea1(n); p_ead2(n);
    p_chainedenombre_20(n); p_chainedenombre_308(n); p_to_chars_20(n); p_snprintf_308(n);
    p_nombredechaine_22(n); p_nombredechaine_short(n); p_from_chars_22(n); p_from_chars_short(n);
    printf("%ld calls of each path\n", n);
    return 0;
}
