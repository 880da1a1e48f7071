/*
 * The channel number of a double argument, by the rule of the real-indexed
 * and text entry points: on the double's bits with integer instructions
 * (channel_of_f64()), which no host setting rounds and which raise
 * nothing; or, for an entry point whose result takes an x87 register
 * anyway, by FLD and FISTP, where the host's control word makes their
 * rounding the rule's (channel_of_arg()).
 */
#ifndef FANTOMIO_EXPORTS_CHANNEL_H
#define FANTOMIO_EXPORTS_CHANNEL_H

#include "fp/controlword.h"
#include "fp/coverage.h"
#include "fp/ieee.h"

/*
 * Rounded to the nearest whole number, ties to even, taken as a signed
 * 64-bit integer of which the low 32 bits count.  NaN, the infinities and
 * magnitudes of 2^63 or more have no such integer and give channel 0.
 */

/* Magnitudes from 0.5 to below 2^63: the others (zeros, denormals, 2^63
   and beyond, the infinities, NaN) round to 0 or have no 64-bit integer. */
static inline bool channel_needs_rounding(uint32_t abs_hi)
{
    return abs_hi - 0x3FE00000u < 0x43E00000u - 0x3FE00000u;
}

/* The whole part w, rounded to nearest, ties to even, by the bits shifted
   out of it, brought to the top of r (the half, and below it whether any
   other is set, with `more` the bits shifted out further). */
static inline uint32_t round_half_even(uint32_t w, uint32_t r, uint32_t more)
{
    return w + ((r >> 31) & (((r << 1 | more) != 0) | w));
}

/* Measured slower: the whole part and the bits shifted out by 64-bit
   shifts of m, in one branch (nebdouble(1.0): 5.0 ns against 3.3). */
static inline int32_t channel_of_f64(f64 b)
{
    /* |x| = m * 2^(e-52), m the 53-bit significand; of the rounded integer
       only its low 32 bits count, and integer instructions of 32 bits make
       them whatever e is. */
    uint32_t hi = (uint32_t)(b >> 32), lo = (uint32_t)b, a = hi & 0x7FFFFFFFu;
    if (!channel_needs_rounding(a))
        return 0;
    int e = (int)(a >> 20) - 1023; /* -1 to 62 */
    uint32_t q;
    if (__builtin_expect(e < 20, 1)) {
        /* The whole part within the high half's 21 bits of m. */
        uint32_t m = (a & 0xFFFFFu) | 0x100000u, s = 20 - e; /* 1 to 21 */
        q = round_half_even(m >> s, m << (32 - s), lo);
    } else if (e < 31) {
        /* t = 1.f * 2^31, the top 32 bits of m, the 21 below it sticky. */
        uint32_t t = a << 11 | lo >> 21 | 0x80000000u, s = 31 - e; /* 1 to 11 */
        q = round_half_even(t >> s, t << (32 - s), lo << 11);
    } else if (e < 52) {
        /* Whole parts of 32 bits and more: the low 32 bits of m >> (52 - e). */
        uint32_t s = 52 - e; /* 1 to 21 */
        q = round_half_even(lo >> s | ((a & 0xFFFFFu) | 0x100000u) << (32 - s), lo << (32 - s), 0);
    } else {
        q = lo << (e - 52); /* whole already: 0 to 10 bits up */
    }
    return (int32_t)((hi >> 31) ? 0u - q : q);
}

/*
 * The channel of a double argument of an entry point whose result is a
 * double or a single, left on the x87 stack, and which the x87 may
 * therefore use: FLD and FISTP round the argument as the rule does when
 * the host's control word rounds to nearest (ties to even) and masks the
 * inexact exception, and they raise nothing else for a normal number of
 * magnitude from 0.5 to below 2^63 (no denormal or invalid operand, no
 * overflow of the 64-bit integer; the precision control plays no part in
 * either).  The register they use is free again before the result takes
 * one.  Every other argument is channel 0 without them; under any other
 * control word the integer rule decides.  x is read where it lies, as a
 * load of a double that has just been put together from two halves would
 * wait for them.
 */
#if defined(__i386__)
static __attribute__((noinline)) int32_t channel_of_arg_by_rule(const f64 &x)
{
    return channel_of_f64(x);
}

/* Measured slower: a whole-number argument taken from its bits by integer
   instructions, without FNSTCW or FLD (stdebdouble(1.0): 6.0 ns, against 4.4);
   a whole number told by its bits, then FLD and FISTP without FNSTCW, which
   any rounding control rounds alike (3.2 ns against 2.9, on another
   machine); the integer rule for every argument (4.2 ns there). */
static inline int32_t channel_of_arg(const f64 &x, uint32_t cw)
{
    uint32_t hi;
    __builtin_memcpy(&hi, (const char *)&x + 4, 4);
    if (!channel_needs_rounding(hi & 0x7FFFFFFFu))
        return 0;
    if (__builtin_expect(x87_rounds_as_the_rule(cw), 1)) {
        /* FISTP to 64 bits: every magnitude below 2^63 fits, and the
           largest double below it is whole. */
        const f64 *at = &x;
        long double v;
        union {
            int64_t whole;
            int32_t low;
        } c;
        __asm__("fldl (%1)" : "=t"(v) : "r"(at), "m"(x));
        __asm__("fistpll %0" : "=m"(c.whole) : "t"(v) : "st");
        return c.low;
    }
    FALLBACK(channel_control_word);
    return channel_of_arg_by_rule(x);
}
/* The host's control word, for the channel arguments of one call. */
static inline uint32_t channel_word(void)
{
    uint16_t m;
    return x87_control_word(m);
}
#else
static inline int32_t channel_of_arg(const f64 &x, uint32_t) { return channel_of_f64(x); }
static inline uint32_t channel_word(void) { return 0; }
#endif
static inline int32_t channel_of_arg(const f64 &x) { return channel_of_arg(x, channel_word()); }

#endif
