/*
 * Conversions between IEEE 754 formats done on the bit patterns, with
 * integer instructions only.  Nothing here depends on, or changes, the
 * floating-point control word or raises a floating-point exception, which
 * is what the library boundary needs: a host may run with any precision,
 * rounding mode or unmasked exception.
 */
#ifndef FANTOMIO_IEEE_H
#define FANTOMIO_IEEE_H

#include <stdint.h>

#define F64_SIGN 0x8000000000000000ull
#define F64_FRAC 0x000FFFFFFFFFFFFFull
#define F64_INF  0x7FF0000000000000ull

/* Round q + rem/2^sh to nearest, ties to even (1 <= sh <= 63). */
static inline uint64_t round_shift(uint64_t m, int sh)
{
    uint64_t q = m >> sh, rem = m & ((1ull << sh) - 1), half = 1ull << (sh - 1);
    return q + (rem > half || (rem == half && (q & 1)));
}

/* A 32-bit integer as double bits (exact). */
static inline uint64_t f64_of_i32(int32_t v)
{
    if (v == 0)
        return 0;
    uint64_t sign = v < 0 ? F64_SIGN : 0;
    uint32_t a = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    int top = 31 - __builtin_clz(a);
    return sign | ((uint64_t)(1023 + top) << 52) | (((uint64_t)a << (52 - top)) & F64_FRAC);
}

/*
 * Channel number of a double: rounded to the nearest whole number, ties to
 * even, taken as a signed 64-bit integer of which the low 32 bits count.
 * NaN, the infinities and magnitudes of 2^63 or more have no such integer
 * and give channel 0.
 */
/* Channels of 2^31 and beyond in magnitude, NaN and the infinities. */
static inline __attribute__((noinline, cold)) int32_t channel_of_large_f64(uint64_t b)
{
    uint64_t a = b & ~F64_SIGN;
    int e = (int)(a >> 52) - 1023;
    if (e >= 63)                    /* also NaN and infinities */
        return 0;
    uint64_t m = (a & F64_FRAC) | (1ull << 52);   /* |x| = m * 2^(e-52), e >= 31 */
    uint64_t r = e >= 52 ? m << (e - 52) : round_shift(m, 52 - e);
    if (b & F64_SIGN)
        r = 0 - r;
    return (int32_t)(uint32_t)r;
}

static inline int32_t channel_of_f64(uint64_t b)
{
    /* |x| below 2^31, every channel a host means: 32-bit integers only.
       The top 32 bits of the significand t = 1.f * 2^31 give the whole part
       t >> (31 - e); the bits below it, and the 21 significand bits below t
       (sticky), decide the rounding. */
    uint32_t hi = (uint32_t)(b >> 32) & 0x7FFFFFFFu, lo = (uint32_t)b;
    if (__builtin_expect(hi >= 0x41E00000u, 0))
        return channel_of_large_f64(b);
    if (hi < 0x3FE00000u)                           /* below 0.5 */
        return 0;
    int s = 31 - ((int)(hi >> 20) - 1023);          /* 1 to 32 */
    uint32_t t = ((hi & 0xFFFFFu) | 0x100000u) << 11 | lo >> 21, sticky = lo & 0x1FFFFFu;
    uint32_t q = s == 32 ? 0 : t >> s;
    uint32_t r = s == 32 ? t : t & ((1u << s) - 1), half = 1u << (s - 1);
    q += r > half || (r == half && (sticky || (q & 1)));
    return (int32_t)((b >> 63) ? 0u - q : q);
}

/* Double to single, to nearest with ties to even; overflow gives infinity.
   Values outside the normal single range, NaN and the infinities. */
static inline __attribute__((noinline, cold)) uint32_t f32_of_odd_f64(uint64_t b)
{
    uint32_t sign = (uint32_t)(b >> 32) & 0x80000000u;
    uint64_t a = b & ~F64_SIGN;
    if (a > F64_INF)                                  /* NaN: quiet, top payload bits kept */
        return sign | 0x7FC00000u | (uint32_t)((a & F64_FRAC) >> 29);
    int e = (int)(a >> 52) - 1023;
    if (e >= 128)                                     /* infinity, or too large */
        return sign | 0x7F800000u;
    if (e < -150)                                     /* below half the least subnormal */
        return sign;
    uint64_t m = (a & F64_FRAC) | (1ull << 52);
    return sign | (uint32_t)round_shift(m, 29 + (-126 - e));   /* subnormal, or the least normal */
}

static inline uint32_t f32_of_f64(uint64_t b)
{
    /* Normal single exponents (-126 to 127): the top 23 fraction bits, and
       the 29 below them to round with; a carry may reach infinity. */
    uint32_t hi = (uint32_t)(b >> 32), lo = (uint32_t)b, ah = hi & 0x7FFFFFFFu;
    if (__builtin_expect(ah - 0x38100000u >= 0x47F00000u - 0x38100000u, 0))
        return f32_of_odd_f64(b);
    uint32_t rem = lo & 0x1FFFFFFFu;
    uint32_t r = (((ah >> 20) - 896) << 23) | (ah & 0xFFFFFu) << 3 | lo >> 29;
    r += rem > 0x10000000u || (rem == 0x10000000u && (r & 1));
    return (hi & 0x80000000u) | r;
}

/* Single to double (exact; NaN payloads kept). */
static inline uint64_t f64_of_f32(uint32_t b)
{
    uint64_t sign = (uint64_t)(b & 0x80000000u) << 32;
    uint32_t a = b & 0x7FFFFFFFu;
    if (a >= 0x7F800000u)
        return sign | F64_INF | ((uint64_t)(a & 0x7FFFFFu) << 29);
    if (a == 0)
        return sign;
    int e = (int)(a >> 23) - 127;
    uint64_t frac = a & 0x7FFFFFu;
    if (e == -127) {                                  /* subnormal: normalise */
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

static inline X87Bits x87_of_f64(uint64_t b)
{
    uint16_t sign = (uint16_t)((b >> 48) & 0x8000u);
    uint64_t a = b & ~F64_SIGN, frac = a & F64_FRAC;
    int ef = (int)(a >> 52);
    if (ef == 0x7FF)
        return {(1ull << 63) | (frac ? 1ull << 62 : 0) | (frac << 11), (uint16_t)(sign | 0x7FFF)};
    if (ef == 0) {
        if (frac == 0)
            return {0, sign};
        int lz = __builtin_clzll(frac);               /* subnormal double: normal here */
        return {frac << lz, (uint16_t)(sign | (16383 - 1011 - lz))};
    }
    return {(1ull << 63) | (frac << 11), (uint16_t)(sign | (ef - 1023 + 16383))};
}

static inline X87Bits x87_of_f32(uint32_t b)
{
    return x87_of_f64(f64_of_f32(b));
}

#endif
