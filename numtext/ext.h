/*
 * The x87 extended arithmetic of the number texts: the device's constants,
 * the whole part of an extended value, and an extended value's fields.
 * Everything here runs inside the caller's FpuScope (64-bit precision, to
 * nearest).
 */
#ifndef FANTOMIO_NUMTEXT_EXT_H
#define FANTOMIO_NUMTEXT_EXT_H

#include <stdint.h>

#include "numtext/pow10.h"

/* An extended value from its sign-and-exponent field and its significand
   (leading bit explicit); the compiler folds it into a constant. */
static inline ext ext_of(uint16_t sign_exp, uint64_t signif)
{
    unsigned char b[sizeof(ext)] = {0};
    ext v;
    __builtin_memcpy(b, &signif, 8);
    __builtin_memcpy(b + 8, &sign_exp, 2);
    __builtin_memcpy(&v, b, sizeof v);
    return v;
}

/* The fields of an extended value: significand and biased exponent. */
struct ExtFields {
    uint64_t signif;
    int exp; /* biased by 16383, sign dropped */
};

static inline ExtFields fields_of(ext v)
{
    unsigned char b[sizeof(ext)];
    ExtFields f;
    uint16_t se;
    __builtin_memcpy(b, &v, sizeof b);
    __builtin_memcpy(&f.signif, b, 8);
    __builtin_memcpy(&se, b + 8, 2);
    f.exp = se & 0x7FFF;
    return f;
}

/* The device's constants, to the bit. */
// clang-format off
#define BIAS             ext_of(0x3FCB, 0x800000000C4D485Bull)  /* 2.2204460493E-16 */
#define TENTH            ext_of(0x3FFB, 0xCCCCCCCCCCCCCCCDull)  /* 0.1 */
#define ONE_MINUS_BIAS   ext_of(0x3FFE, 0xFFFFFFFFFFFFF000ull)  /* 1 - BIAS = 1 - 2^-52 */
#define TENTH_MINUS_BIAS ext_of(0x3FFB, 0xCCCCCCCCCCCC4CCDull)  /* TENTH - BIAS */
// clang-format on

#define TWO63 9223372036854775808.0L /* from here on every extended value is whole */

/*
 * int(v) for v >= 0: v with its fraction discarded.  Below 2^63 the sum
 * v + 2^63 has no fraction bit left, so it holds v rounded to a whole
 * number (to nearest, the mode of the scope); taking 2^63 off again is
 * exact, and where the rounding went up, r - 1 is the answer.  That choice
 * follows the digits, which no branch predictor can guess: it is a
 * conditional move (FCOMI sets the flags as for r - v, FCMOVNBE takes r - 1
 * when r > v).  Exact, with no change of the control word.
 */
static inline ext whole(ext v)
{
    ext r, r1;
    if (!(v < TWO63))
        return v;
    r = (v + TWO63) - TWO63;
    r1 = r - 1;
    __asm__("fcomi %2, %%st(0)\n\tfcmovnbe %1, %%st(0)" : "+&t"(r) : "f"(r1), "f"(v));
    return r;
}

/* trunc(v): the whole number int(v), toward zero, for either sign. */
static inline ext trunc_ext(ext v) { return v < 0 ? -whole(-v) : whole(v); }

/* A whole extended value of small magnitude as an int.  FISTP rounds by the
   control word, which cannot change a whole number. */
static inline int int_of(ext g)
{
    int i;
    __asm__("fistpl %0" : "=m"(i) : "t"(g) : "st");
    return i;
}

#endif
