/* Unsigned 128-bit integers in two halves, for the integer paths of the
   conversions and of the clock (the 32-bit compiler has no 128-bit type). */
#ifndef FANTOMIO_FP_U128_H
#define FANTOMIO_FP_U128_H

#include <stdint.h>

struct U128 {
    uint64_t hi, lo;
};

/* a x b, all 128 bits. */
static inline U128 mul64(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    unsigned __int128 p = (unsigned __int128)a * b;
    return U128{(uint64_t)(p >> 64), (uint64_t)p};
#else
    uint64_t a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
    return U128{p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), mid << 32 | (uint32_t)p00};
#endif
}

/* The same, for the compiler's constants. */
static constexpr U128 mul64c(uint64_t a, uint64_t b)
{
    uint64_t a0 = a & 0xFFFFFFFFull, a1 = a >> 32, b0 = b & 0xFFFFFFFFull, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFull) + (p10 & 0xFFFFFFFFull);
    return U128{p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), mid << 32 | (p00 & 0xFFFFFFFFull)};
}

static inline U128 add128(U128 a, uint64_t b)
{
    a.lo += b;
    a.hi += a.lo < b;
    return a;
}

static inline U128 sub128(U128 a, uint64_t b) { return U128{a.hi - (a.lo < b), a.lo - b}; }

static inline bool lt128(U128 a, U128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

/* ceil(2^k / d), for the compiler's tables of reciprocals: long division
   by bits, from bit k down.  0 < d <= 2^63 (the remainder, below d, is
   doubled), and the quotient must fit in 128 bits. */
static constexpr U128 ceil_pow2_div(int k, uint64_t d)
{
    uint64_t hi = 0, lo = 0, r = 0;
    for (int i = k; i >= 0; i--) {
        r = r * 2 + (i == k);
        uint64_t bit = r >= d;
        r -= bit * d;
        hi = hi << 1 | lo >> 63;
        lo = lo << 1 | bit;
    }
    lo += r != 0;
    hi += lo == 0 && r != 0;
    return U128{hi, lo};
}

#endif
