/*
 * IEEE 754 doubles and singles as bit patterns (f64, f32), and conversions
 * between the formats done on the bits, with integer instructions only.  Nothing here depends on, or changes, the
 * floating-point control word or raises a floating-point exception, which
 * is what the library boundary needs: a host may run with any precision,
 * rounding mode or unmasked exception.
 */
#ifndef FANTOMIO_FP_IEEE_H
#define FANTOMIO_FP_IEEE_H

#include <stdint.h>

// clang-format off
typedef uint64_t f64;   /* an IEEE 754 double, as bits */
typedef uint32_t f32;   /* an IEEE 754 single, as bits */
// clang-format on

#define F64_SIGN 0x8000000000000000ull
#define F64_FRAC 0x000FFFFFFFFFFFFFull
#define F64_INF 0x7FF0000000000000ull

/* Round q + rem/2^sh to nearest, ties to even (1 <= sh <= 63). */
static inline uint64_t round_shift(uint64_t m, int sh)
{
    uint64_t q = m >> sh, rem = m & ((1ull << sh) - 1), half = 1ull << (sh - 1);
    return q + (rem > half || (rem == half && (q & 1)));
}

/* A 32-bit integer as double bits (exact). */
static inline f64 f64_of_i32(int32_t v)
{
    if (v == 0)
        return 0;
    uint64_t sign = v < 0 ? F64_SIGN : 0;
    uint32_t a = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    int top = 31 - __builtin_clz(a);
    return sign | ((uint64_t)(1023 + top) << 52) | (((uint64_t)a << (52 - top)) & F64_FRAC);
}

/* Double to single, to nearest with ties to even; overflow gives infinity.
   Values outside the normal single range, NaN and the infinities. */
static inline __attribute__((noinline, cold)) f32 f32_of_odd_f64(f64 b)
{
    uint32_t sign = (uint32_t)(b >> 32) & 0x80000000u;
    uint64_t a = b & ~F64_SIGN;
    if (a > F64_INF) /* NaN: quiet, top payload bits kept */
        return sign | 0x7FC00000u | (uint32_t)((a & F64_FRAC) >> 29);
    int e = (int)(a >> 52) - 1023;
    if (e >= 128) /* infinity, or too large */
        return sign | 0x7F800000u;
    if (e < -150) /* below half the least subnormal */
        return sign;
    uint64_t m = (a & F64_FRAC) | (1ull << 52);
    return sign | (uint32_t)round_shift(m, 29 + (-126 - e)); /* subnormal, or the least normal */
}

static inline f32 f32_of_f64(f64 b)
{
    /* Normal single exponents (-126 to 127): the top 23 fraction bits, and
       the 29 below them to round with; a carry may reach infinity. */
    uint32_t hi = (uint32_t)(b >> 32), lo = (uint32_t)b, ah = hi & 0x7FFFFFFFu;
    if (__builtin_expect(ah - 0x38100000u >= 0x47F00000u - 0x38100000u, 0))
        return (ah | lo) == 0 ? hi : f32_of_odd_f64(b); /* a zero keeps its sign */
    uint32_t rem = lo & 0x1FFFFFFFu;
    uint32_t r = (((ah >> 20) - 896) << 23) | (ah & 0xFFFFFu) << 3 | lo >> 29;
    r += rem > 0x10000000u || (rem == 0x10000000u && (r & 1));
    return (hi & 0x80000000u) | r;
}

/* Single to double (exact; NaN payloads kept). */
static inline f64 f64_of_f32(f32 b)
{
    uint64_t sign = (uint64_t)(b & 0x80000000u) << 32;
    uint32_t a = b & 0x7FFFFFFFu;
    if (a >= 0x7F800000u)
        return sign | F64_INF | ((uint64_t)(a & 0x7FFFFFu) << 29);
    if (a == 0)
        return sign;
    int e = (int)(a >> 23) - 127;
    uint64_t frac = a & 0x7FFFFFu;
    if (e == -127) {                                   /* subnormal: normalise */
        int lead = 31 - __builtin_clz((uint32_t)frac); /* frac = 2^lead + rest */
        e = lead - 149;
        frac = (frac << (23 - lead)) & 0x7FFFFFu;
    }
    return sign | ((uint64_t)(e + 1023) << 52) | (frac << 29);
}

/*
 * x87 extended format: 64-bit significand with explicit leading bit, 15-bit
 * exponent biased by 16383.  A result left on the x87 stack is loaded from
 * this form (FLD m80), which raises no exception for any operand: neither
 * for a denormal double nor for a NaN.  NaNs are made quiet on the way, as
 * an FLD of the double would.
 */
struct X87Bits {
    uint64_t signif;
    uint16_t sign_exp;
};

static inline X87Bits x87_of_f64(f64 b)
{
    uint16_t sign = (uint16_t)((b >> 48) & 0x8000u);
    uint64_t a = b & ~F64_SIGN, frac = a & F64_FRAC;
    int ef = (int)(a >> 52);
    if (ef == 0x7FF)
        return {(1ull << 63) | (frac ? 1ull << 62 : 0) | (frac << 11), (uint16_t)(sign | 0x7FFF)};
    if (ef == 0) {
        if (frac == 0)
            return {0, sign};
        int lz = __builtin_clzll(frac); /* subnormal double: normal here */
        return {frac << lz, (uint16_t)(sign | (16383 - 1011 - lz))};
    }
    return {(1ull << 63) | (frac << 11), (uint16_t)(sign | (ef - 1023 + 16383))};
}

#endif
