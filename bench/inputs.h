/* The benchmark's inputs, the same for the win32 benchmark and the native
   profile: a fixed xorshift sequence of random doubles. */
#ifndef FANTOMIO_BENCH_INPUTS_H
#define FANTOMIO_BENCH_INPUTS_H

#include <math.h>
#include <stdint.h>

enum { NIN = 1024 };   /* inputs per set, used in turn */

static uint64_t rng = 0x9E3779B97F4A7C15ull;
static uint64_t next_random(void)
{
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

/* Random finite doubles m x 10^e, 1 <= m < 10, |e| <= emax, either sign. */
static void random_doubles(double *out, int emax)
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

#endif
