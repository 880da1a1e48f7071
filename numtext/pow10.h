/*
 * The device's powers of ten, as tables.
 *
 * The conversions form 10^n by multiplying 1 by ten, n times, each product
 * rounded to a 64-bit significand, and the rounding of those products is
 * part of the results.  POW10 holds exactly those products for n up to
 * POW10_LAST: the compiler forms them here by that very multiplication, in
 * the same extended type, rounded as the x87 rounds (tests form every entry
 * again on the x87 and compare bits).  A larger power goes on from the last
 * entry, one multiplication per step (pow10_ext()).
 *
 * HALF_UNIT[p] = 0.5 / 10^p, one rounded division, is half a unit of the
 * p-th digit after the point: the rounding increment of a number text.
 *
 * RESIDUE[n] is how far the true 10^n lies from the entry, relative to it:
 * 10^n = POW10[n] x (1 + RESIDUE[n]), to some 2^-100.  The compiler carries
 * the exact power as the entry plus a second term, each step's rounding
 * error going into the second term exactly (a product by ten is the sum of
 * the exact products by 8 and by 2, and the error of a rounded sum is
 * itself a value of the format).  0 up to 10^27, which the entries hold
 * exactly; a float, as only its first bits count.
 *
 * P10U[n] and P10X[n] are 10^n as exact 64-bit and 128-bit integers, for
 * the integer paths.
 */
#ifndef FANTOMIO_NUMTEXT_POW10_H
#define FANTOMIO_NUMTEXT_POW10_H

#include <stdint.h>

#include "fp/u128.h"

typedef long double ext; /* x87 extended: 64-bit significand, 15-bit exponent */

enum {
    POW10_LAST = 350, /* covers every double's text and 255-digit texts */
    POW_STAGE = 4930, /* largest power of ten applied in one stage */
    P10X_LAST = 38    /* 10^38 < 2^127 */
};

struct Pow10Table {
    ext p[POW10_LAST + 1];
    ext stage; /* 10^POW_STAGE */
    ext half_unit[16];
    float residue[POW10_LAST + 1];
};

constexpr Pow10Table pow10_table(void)
{
    Pow10Table t{};
    ext x = 1, lo = 0; /* 10^n = x + lo */
    for (int n = 0; n <= POW_STAGE; n++) {
        if (n <= POW10_LAST) {
            t.p[n] = x;
            t.residue[n] = (float)(lo / x);
        }
        if (n == POW_STAGE)
            t.stage = x;
        ext a = x * 8, b = x * 2, s = a + b; /* s = x * 10, rounded */
        ext bb = s - a, err = (a - (s - bb)) + (b - bb);
        lo = lo * 10 + err;
        x = s;
    }
    for (int p = 0; p < 16; p++)
        t.half_unit[p] = 0.5L / t.p[p];
    return t;
}

inline constexpr Pow10Table POW10 = pow10_table();

/* 10^n: from the table, or on from its last entry by the steps. */
static inline ext pow10_ext(int n)
{
    if (n <= POW10_LAST)
        return POW10.p[n];
    ext p = POW10.p[POW10_LAST];
    for (n -= POW10_LAST; n > 0; n--)
        p = p * 10;
    return p;
}

/* 10^n as a 64-bit integer, n <= 19. */
// clang-format off
inline constexpr uint64_t P10U[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

struct P10XTable {
    U128 p[P10X_LAST + 1];
};
// clang-format on

constexpr P10XTable p10x_table(void)
{
    P10XTable t{};
    uint64_t hi = 0, lo = 1;
    for (int n = 0; n <= P10X_LAST; n++) {
        t.p[n] = U128{hi, lo};
        /* (hi, lo) * 10 = (hi, lo) * 8 + (hi, lo) * 2 */
        uint64_t l8 = lo << 3, l2 = lo << 1;
        uint64_t h8 = hi << 3 | lo >> 61, h2 = hi << 1 | lo >> 63;
        lo = l8 + l2;
        hi = h8 + h2 + (lo < l8);
    }
    return t;
}

inline constexpr P10XTable P10X = p10x_table();

#endif
