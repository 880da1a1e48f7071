/*
 * native_profile [calls]: the benchmark's code paths on the native core
 * (fantomio_core of the native build), for counting instructions with
 * callgrind (bench/profile.sh).  Each p_* function below makes the given
 * number of calls of one path, on the benchmark's own inputs; the entry
 * points' bodies are rebuilt here from the same header (ops.h) that
 * entries.cpp uses, and the C++ library's conversions are there to hold
 * them against.
 *
 * Clock paths read a fixed clock (clock_source), so that what is counted
 * is the arithmetic around the reading and not the platform's clock.
 */
#include <charconv>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "device/clock.h"
#include "numtext/numtext.h"
#include "exports/ops.h"
#include "bench/inputs.h"

#define PATH extern "C" __attribute__((noinline)) void

static volatile uint64_t sink;

static uint64_t bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

static ClockReading fixed_clock(void) { return {2026, 12, 22, 14, 35, 7, 123}; }

/* Core operations and clock channels: their results as bits. */
PATH p_ea3(long n)
{
    for (long i = 0; i < n; i++)
        sink = (uint32_t)op::ea(3);
}
PATH p_ead3(long n)
{
    for (long i = 0; i < n; i++) {
        f64 s;
        sink = f64_of_double(op::ead(3, s));
    }
}
PATH p_eadouble3(long n)
{
    const f64 three = 0x4008000000000000ull;
    for (long i = 0; i < n; i++) {
        f64 s;
        sink = f64_of_double(op::eadouble(three, s));
    }
}
PATH p_rsas0(long n)
{
    for (long i = 0; i < n; i++) {
        f64 s;
        sink = op::f32_of_single(op::rsas(0, s));
    }
}
PATH p_ea0(long n)
{
    for (long i = 0; i < n; i++)
        sink = (uint32_t)op::ea(0);
}
PATH p_ea1(long n)
{
    for (long i = 0; i < n; i++)
        sink = (uint32_t)op::ea(1);
}
PATH p_ead2(long n)
{
    for (long i = 0; i < n; i++) {
        f64 s;
        sink = f64_of_double(op::ead(2, s));
    }
}

/* Number to text, exponents within 20, 100 and 308. */
static double spans[3][NIN];
// clang-format off
#define TO_TEXT(k, e)                                                                    \
    PATH p_chainedenombre_##e(long n)                                                    \
    {                                                                                    \
        char out[CHAINE_MAX];                                                            \
        for (long i = 0; i < n; i++) sink = CHAINEDENOMBRE(bits(spans[k][i & (NIN - 1)]), out); \
    }                                                                                    \
    PATH p_to_chars_##e(long n)                                                          \
    {                                                                                    \
        char out[64];                                                                    \
        for (long i = 0; i < n; i++)                                                     \
            sink = (uintptr_t)std::to_chars(out, out + 64, spans[k][i & (NIN - 1)],      \
                                            std::chars_format::scientific, 14).ptr;      \
    }
// clang-format on
TO_TEXT(0, 20)
TO_TEXT(1, 100)
TO_TEXT(2, 308)

/* Text to number: number texts, short texts, and texts of 1, 15, 19, 20,
   60 and 250 digits. */
enum { NUMTEXTS, SHORTS, D1, D15, D19, D20, D60, D250, NSETS };
static char texts[NSETS][NIN][TEXT_ROOM];
static size_t lens[NSETS][NIN];
// clang-format off
#define FROM_TEXT(k, name)                                                               \
    PATH p_nombredechaine_##name(long n)                                                 \
    {                                                                                    \
        for (long i = 0; i < n; i++) sink = NOMBREDECHAINE(texts[k][i & (NIN - 1)], lens[k][i & (NIN - 1)]); \
    }                                                                                    \
    PATH p_from_chars_##name(long n)                                                     \
    {                                                                                    \
        for (long i = 0; i < n; i++) {                                                   \
            const char *t = texts[k][i & (NIN - 1)];                                     \
            double d;                                                                    \
            std::from_chars(t + strspn(t, " "), t + lens[k][i & (NIN - 1)], d);          \
            sink = bits(d);                                                              \
        }                                                                                \
    }
// clang-format on
FROM_TEXT(NUMTEXTS, numtexts)
FROM_TEXT(SHORTS, short)
FROM_TEXT(D1, digits1)
FROM_TEXT(D15, digits15)
FROM_TEXT(D19, digits19)
FROM_TEXT(D20, digits20)
FROM_TEXT(D60, digits60)
FROM_TEXT(D250, digits250)

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 100000;
    clock_source(fixed_clock);
    static const int SPANS[3] = {20, 100, 308}, DIGITS[6] = {1, 15, 19, 20, 60, 250};
    for (int k = 0; k < 3; k++)
        random_doubles(spans[k], SPANS[k]);
    double xs[NIN];
    random_doubles(xs, 20);
    for (int i = 0; i < NIN; i++) {
        CHAINEDENOMBRE(bits(xs[i]), texts[NUMTEXTS][i]);
        short_text(texts[SHORTS][i]);
    }
    for (int k = 0; k < 6; k++)
        for (int i = 0; i < NIN; i++)
            digit_text(texts[D1 + k][i], DIGITS[k]);
    for (int k = 0; k < NSETS; k++)
        for (int i = 0; i < NIN; i++)
            lens[k][i] = strlen(texts[k][i]);

    p_ea3(n);
    p_ead3(n);
    p_eadouble3(n);
    p_rsas0(n);
    p_ea0(n);
    p_ea1(n);
    p_ead2(n);
    p_chainedenombre_20(n);
    p_chainedenombre_100(n);
    p_chainedenombre_308(n);
    p_to_chars_20(n);
    p_to_chars_100(n);
    p_to_chars_308(n);
    p_nombredechaine_numtexts(n);
    p_nombredechaine_short(n);
    p_nombredechaine_digits1(n);
    p_nombredechaine_digits15(n);
    p_nombredechaine_digits19(n);
    p_nombredechaine_digits20(n);
    p_nombredechaine_digits60(n);
    p_nombredechaine_digits250(n);
    p_from_chars_numtexts(n);
    p_from_chars_short(n);
    p_from_chars_digits1(n);
    p_from_chars_digits15(n);
    p_from_chars_digits19(n);
    p_from_chars_digits20(n);
    p_from_chars_digits60(n);
    p_from_chars_digits250(n);
    printf("%ld calls of each path\n", n);
    return 0;
}
