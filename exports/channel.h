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

/* Channels of 2^31 and beyond in magnitude, NaN and the infinities. */
static inline __attribute__((noinline, cold)) int32_t channel_of_large_f64(f64 b)
{
    uint64_t a = b & ~F64_SIGN;
    int e = (int)(a >> 52) - 1023;
    if (e >= 63) /* also NaN and infinities */
        return 0;
    uint64_t m = (a & F64_FRAC) | (1ull << 52); /* |x| = m * 2^(e-52), e >= 31 */
    uint64_t r = e >= 52 ? m << (e - 52) : round_shift(m, 52 - e);
    if (b & F64_SIGN)
        r = 0 - r;
    return (int32_t)(uint32_t)r;
}

static inline int32_t channel_of_f64(f64 b)
{
    /* |x| below 2^31, every channel a host means: 32-bit integers only.
       The top 32 bits of the significand t = 1.f * 2^31 give the whole part
       t >> (31 - e); the bits below it, and the 21 significand bits below t
       (sticky), decide the rounding. */
    uint32_t hi = (uint32_t)(b >> 32) & 0x7FFFFFFFu, lo = (uint32_t)b;
    if (__builtin_expect(hi >= 0x41E00000u, 0))
        return channel_of_large_f64(b);
    if (hi < 0x3FE00000u) /* below 0.5 */
        return 0;
    int s = 31 - ((int)(hi >> 20) - 1023); /* 1 to 32 */
    uint32_t t = ((hi & 0xFFFFFu) | 0x100000u) << 11 | lo >> 21, sticky = lo & 0x1FFFFFu;
    uint32_t q = s == 32 ? 0 : t >> s;
    uint32_t r = s == 32 ? t : t & ((1u << s) - 1), half = 1u << (s - 1);
    q += r > half || (r == half && (sticky || (q & 1)));
    return (int32_t)((b >> 63) ? 0u - q : q);
}

/*
 * The channel of a double argument of an entry point whose result is a
 * double or a single, left on the x87 stack, and which the x87 may
 * therefore use: FLD and FISTP round the argument as the rule does when
 * the host's control word rounds to nearest (ties to even) and masks the
 * inexact exception, and they raise nothing else for a normal number of
 * magnitude from 0.5 to 2^30 (no denormal or invalid operand, no integer
 * overflow; the precision control plays no part in either).  The register
 * they use is free again before the result takes one.  Any other argument
 * or control word takes the integer rule.  x is read where it lies, as a
 * load of a double that has just been put together from two halves would
 * wait for them.
 */
#if defined(__i386__)
static __attribute__((noinline)) int32_t channel_of_arg_by_rule(const f64 &x)
{
    return channel_of_f64(x);
}

/* Measured slower: a whole-number argument taken from its bits by integer
   instructions, without FNSTCW or FLD (stdebdouble(1.0): 6.0 ns, against 4.4). */
static inline int32_t channel_of_arg(const f64 &x)
{
    uint16_t m;
    uint32_t cw = x87_control_word(m), hi;
    __builtin_memcpy(&hi, (const char *)&x + 4, 4);
    hi &= 0x7FFFFFFFu;
    if (hi < 0x3FE00000u) /* below 0.5: zeros and denormals too */
        return 0;
    if (__builtin_expect(x87_rounds_as_the_rule(cw) && hi < 0x41D00000u, 1)) {
        const f64 *at = &x;
        long double v;
        int32_t c;
        __asm__("fldl (%1)" : "=t"(v) : "r"(at), "m"(x));
        __asm__("fistpl %0" : "=m"(c) : "t"(v) : "st");
        return c;
    }
    FALLBACK_WHEN(!x87_rounds_as_the_rule(cw), channel_control_word);
    FALLBACK_WHEN(hi >= 0x41D00000u, channel_magnitude);
    return channel_of_arg_by_rule(x);
}
#else
static inline int32_t channel_of_arg(const f64 &x) { return channel_of_f64(x); }
#endif

#endif
