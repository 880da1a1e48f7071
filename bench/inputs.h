/* The benchmark's inputs, the same for the win32 benchmark and the native
   profile: a fixed xorshift sequence of random doubles and texts. */
#ifndef FANTOMIO_BENCH_INPUTS_H
#define FANTOMIO_BENCH_INPUTS_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { NIN = 1024 };      /* inputs per set, used in turn */
enum { TEXT_ROOM = 260 }; /* a text of 250 digits, a point and an exponent */

static uint64_t rng = 0x9E3779B97F4A7C15ull;
static inline uint64_t next_random(void)
{
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

/* Random finite doubles m x 10^e, 1 <= m < 10, |e| <= emax, either sign. */
static inline void random_doubles(double *out, int emax)
{
    for (int i = 0; i < NIN; i++) {
        double x;
        do {
            double m = 1 + 9 * (double)(next_random() >> 11) * 0x1p-53;
            int e = (int)(next_random() % (uint64_t)(2 * emax + 1)) - emax;
            x = m * pow(10.0, e);
        } while (!isfinite(x) || x == 0);
        out[i] = next_random() & 1 ? -x : x;
    }
}

/* Short texts as hosts type them: "7", "42", "-3", "2.5", "0.25", "1e3". */
static inline void short_text(char *out)
{
    static const char *const forms[] = {"%u", "%u%u", "-%u", "%u.%u", "0.%u%u", "%ue%u"};
    snprintf(out, 24, forms[next_random() % 6], (unsigned)(next_random() % 10),
             (unsigned)(next_random() % 10));
}

/* A text of n random digits (the first not 0), with a point after a random
   one of them unless it falls after the last. */
static inline void digit_text(char *out, int n)
{
    int point = 1 + (int)(next_random() % (uint64_t)n);
    char *p = out;
    for (int i = 0; i < n; i++) {
        if (i == point)
            *p++ = '.';
        *p++ = (char)(i == 0 ? '1' + next_random() % 9 : '0' + next_random() % 10);
    }
    *p = 0;
}

#endif
