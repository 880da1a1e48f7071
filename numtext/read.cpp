/*
 * Text to number, as the device computes it.
 *
 * Digits accumulate in an extended value, a fraction divides by the power
 * of ten it had, an exponent multiplies or divides by a power of ten made
 * by repeated multiplication; the extended result is then rounded to a
 * double, so it is rounded twice.  The form is checked first, and no
 * arithmetic is done for a text that is not a number.
 *
 * Up to nineteen digits the accumulation is exact, and is
 * done in an integer.  A whole number, scaled up by its exponent while it
 * stays below 2^64, or a number whose divisions by ten are all exact,
 * needs no further rounding than the last: those are made in integers
 * too, and so is a single division by a power of ten that the table holds
 * exactly, with both its roundings.  The rest is x87 arithmetic, one
 * rounded operation per step.  value_fast() makes the choice.
 */
#include "numtext/numtext.h"

#include "numtext/ext.h"
#include "fp/coverage.h"
#include "fp/fpuscope.h"
#include "fp/ieee.h"
#include "fp/u128.h"
#include "fp/x87stack.h"

enum {
    TEXT_MAX = 255, /* longer texts read as 0.0 */
    EXP_CAP = 9863, /* see read_exponent() */
    SIG_EXACT = 19, /* significant digits that an integer holds */
    CHUNK = 9       /* digits that a 32-bit chunk holds */
};

static inline int is_digit(char c) { return (unsigned char)(c - '0') < 10; }

/*
 * The exponent's digits at *pp (at least one, else -1).  Beyond 9862 in
 * magnitude the second power of ten, 10^(EXP - 4930), is infinite, so every
 * larger count gives the same result: counting stops at EXP_CAP.
 */
static int read_exponent(const char **pp, const char *end)
{
    const char *p = *pp;
    int exp = 0;
    if (p == end || !is_digit(*p))
        return -1;
    for (; p < end && is_digit(*p); p++) {
        exp = exp * 10 + (*p - '0');
        if (exp > EXP_CAP)
            exp = EXP_CAP;
    }
    *pp = p;
    return exp;
}

/* Four characters at once, as a 32-bit word (first character lowest):
   all of them digits, and their value. */
static inline uint32_t load4(const char *p)
{
    uint32_t w;
    __builtin_memcpy(&w, p, 4);
    return w;
}
static inline bool four_digits(uint32_t w)
{
    return !(((w + 0x46464646u) | (w - 0x30303030u)) & 0x80808080u);
}
static inline uint32_t value4(uint32_t w)
{
    w -= 0x30303030u;
    w = w * 10 + (w >> 8);                       /* pairs in bytes 0 and 2 */
    return ((w & 0x00FF00FFu) * 6553601u) >> 16; /* 100 x pair 0 + pair 2 */
}

/* Measured slower than these four at a time and their one-by-one tails
   (349 instructions for a 15-digit text): one pass over the digits, eight
   at a time, or with masked tails. */
/* The end of a run of digits from p. */
static inline const char *skip_digits(const char *p, const char *end)
{
    while (end - p >= 8 && four_digits(load4(p)) && four_digits(load4(p + 4)))
        p += 8;
    while (end - p >= 4 && four_digits(load4(p)))
        p += 4;
    while (p < end && is_digit(*p))
        p++;
    return p;
}

/* The value of the n <= CHUNK digits at s. */
static inline __attribute__((always_inline)) uint32_t chunk(const char *s, int n)
{
    uint32_t c = 0;
    if (n >= 4) {
        c = value4(load4(s));
        s += 4;
        n -= 4;
        if (n >= 4) {
            c = c * 10000 + value4(load4(s));
            s += 4;
            n -= 4;
        }
    }
    for (; n > 0; n--)
        c = c * 10 + (uint32_t)(*s++ - '0');
    return c;
}

/* a followed by the n digits at s, CHUNK at a time. */
static inline __attribute__((always_inline)) uint64_t append_digits(uint64_t a, const char *s,
                                                                    int n)
{
    for (; n > CHUNK; s += CHUNK, n -= CHUNK)
        a = a * (uint32_t)P10U[CHUNK] + chunk(s, CHUNK);
    if (n > 0)
        a = a * (uint32_t)P10U[n] + chunk(s, n);
    return a;
}

/* The double nearest to v, ties to even, as bits (v > 0). */
static inline uint64_t f64_of_u64(uint64_t v)
{
    int top = 63 - __builtin_clzll(v);
    if (top <= 52)
        return (uint64_t)(1023 + top) << 52 | ((v << (52 - top)) & F64_FRAC);
    uint64_t r = round_shift(v, top - 52); /* 2^52 .. 2^53 */
    top += (int)(r >> 53);
    r >>= r >> 53;
    return (uint64_t)(1023 + top) << 52 | (r & F64_FRAC);
}

/* The largest whole numbers that ten to the n-th can multiply. */
struct OverTable {
    uint64_t v[20];
};
static constexpr OverTable over_table(void)
{
    OverTable t{};
    for (int n = 0; n < 20; n++)
        t.v[n] = UINT64_MAX / P10U[n];
    return t;
}
static constexpr OverTable U64_OVER = over_table();

/* The double of 0 < v < 2^32, exactly, as bits. */
static inline uint64_t f64_of_u32(uint32_t v)
{
    int top = 31 - __builtin_clz(v);
    uint32_t hi = top <= 20 ? v << (20 - top) : v >> (top - 20);
    uint32_t lo = top <= 20 ? 0 : v << (52 - top);
    return (uint64_t)(((uint32_t)(1023 + top) << 20) | (hi & 0xFFFFFu)) << 32 | lo;
}

/* Division by 5^k, k <= 13, when it is exact: v is a multiple of 5^k
   exactly when v times the inverse of 5^k modulo 2^32 is at most
   (2^32 - 1) / 5^k, and that product is then the quotient. */
struct Pow5Table {
    uint32_t inverse[14], limit[14];
};
static constexpr Pow5Table pow5_table(void)
{
    Pow5Table t{};
    uint32_t inv = 1, p = 1;
    for (int k = 0; k < 14; k++) {
        t.inverse[k] = inv;
        t.limit[k] = 0xFFFFFFFFu / p;
        inv *= 0xCCCCCCCDu; /* 5 x 0xCCCCCCCD = 1 modulo 2^32 */
        p *= 5;
    }
    return t;
}
static constexpr Pow5Table POW5 = pow5_table();

/* The value when no operation rounds but the last: the digits, scaled up
   by ten EXP times, stay a whole number below 2^64; or their divisions by
   ten, DIV's and POW's, are all exact (5^k divides them).  Else 0. */
static inline uint64_t exact_value(uint64_t a, int nfrac, int exp, int down)
{
    if (nfrac <= 0 && !down) {
        if (exp == 0)
            return a >> 32 ? f64_of_u64(a) : f64_of_u32((uint32_t)a);
        if (exp < 20 && a <= U64_OVER.v[exp])
            return f64_of_u64(a * P10U[exp]);
        return 0;
    }
    int k = (nfrac > 0 ? nfrac : 0) + (down ? exp : 0);
    if ((down || exp == 0) && k <= 13 && !(a >> 32)) {
        uint32_t q = (uint32_t)a * POW5.inverse[k];
        if (q <= POW5.limit[k])
            return f64_of_u32(q) - ((uint64_t)k << 52); /* q x 2^-k */
    }
    return 0;
}

/*
 * One division, made in integers: the digits a (1 <= a < 2^64) divided by
 * 10^k, 1 <= k <= 27, a power the table holds exactly, rounded to a 64-bit
 * significand as the x87 divides, then to a double.  10^k = 5^k x 2^k, and
 * the quotient by 5^k is the product of a, moved up to bit 63 (A), by
 * R = ceil(2^(127 + r) / 5^k), 2^127 <= R < 2^128: the top 64 bits of the
 * 192-bit product P are the significand, the rest its fraction.  R exceeds
 * the true reciprocal by less than one unit, so P exceeds the true product
 * by less than A < 2^64 units, less than 2^-63 of the significand's last
 * place; the true fraction is some j / 5^k, never 1/2, and at least 2^-63.7
 * away from 1/2 and from 1 (5^27 < 2^62.7).  So the fraction's first 64
 * bits round the significand as the true quotient does, unless they lie
 * within 2^-63 above 1/2: then 0, and the x87 divides.  No quotient is a
 * tie; the double's rounding of the 64-bit significand can be, and goes
 * to even.
 */
enum { QUOTIENT_MAX = 27 }; /* 5^27 < 2^63: the table's powers are exact */

struct Recip5Table {
    U128 r[QUOTIENT_MAX + 1];
    int bits[QUOTIENT_MAX + 1];
};
static constexpr Recip5Table recip5_table(void)
{
    Recip5Table t{};
    uint64_t p = 1;
    for (int k = 1; k <= QUOTIENT_MAX; k++) {
        p *= 5;
        int r = 64 - __builtin_clzll(p);
        t.r[k] = ceil_pow2_div(127 + r, p);
        t.bits[k] = r;
    }
    return t;
}
static constexpr Recip5Table RECIP5 = recip5_table();

static inline uint64_t quotient_value(uint64_t a, int k)
{
    int n = __builtin_clzll(a);
    U128 r = RECIP5.r[k];
    uint64_t p0, p1, p2; /* P = p2:p1:p0 */
    if (n >= 32) {
        /* A has 32 bits and 32 zeros: four products of 32 bits, not 16. */
        uint32_t a32 = (uint32_t)(a << (n - 32));
        uint64_t x0 = (uint64_t)a32 * (uint32_t)r.lo, x1 = (uint64_t)a32 * (uint32_t)(r.lo >> 32);
        uint64_t x2 = (uint64_t)a32 * (uint32_t)r.hi, x3 = (uint64_t)a32 * (uint32_t)(r.hi >> 32);
        uint64_t t1 = (x0 >> 32) + (uint32_t)x1;
        uint64_t t2 = (x1 >> 32) + (uint32_t)x2 + (t1 >> 32);
        uint64_t t3 = (x2 >> 32) + (uint32_t)x3 + (t2 >> 32);
        uint64_t t4 = (x3 >> 32) + (t3 >> 32);
        p0 = x0 << 32;
        p1 = t2 << 32 | (uint32_t)t1;
        p2 = t4 << 32 | (uint32_t)t3;
    } else {
        uint64_t A = a << n;
        U128 lo = mul64(A, r.lo), hi = mul64(A, r.hi);
        p0 = lo.lo;
        p1 = hi.lo + lo.hi;
        p2 = hi.hi + (p1 < lo.hi);
    }
    int e = 1 - RECIP5.bits[k] - n - k; /* the quotient is p2:p1 x 2^(e - 64) */
    uint64_t m = p2, f = p1;
    if (!(m >> 63)) {
        m = m << 1 | p1 >> 63;
        f = p1 << 1 | p0 >> 63;
        e--;
    }
    if (__builtin_expect(f - 0x8000000000000000ull < 2, 0)) {
        FALLBACK(quotient_near_half);
        return 0;
    }
    /* The 64-bit significand m x 2^e, rounded up to 2^64 at most, then to
       53 bits: 2^52 <= d <= 2^53, the value d x 2^(e + 11). */
    uint64_t d;
    if (f >> 63 && ++m == 0) {
        d = 1ull << 53;
    } else {
        uint32_t rest = (uint32_t)m & 0x7FF;
        d = m >> 11;
        d += rest > 0x400 || (rest == 0x400 && (d & 1));
    }
    return ((uint64_t)(1085 + e) << 52) + d;
}

/* acc times or divided by 10^exp; large exponents in two stages. */
static ext scale(ext acc, int exp, int down)
{
    if (exp > POW_STAGE) {
        ext pw = POW10.stage;
        acc = down ? acc / pw : acc * pw;
        exp -= POW_STAGE;
    }
    ext pw = pow10_ext(exp);
    return down ? acc / pw : acc * pw;
}

/* The leading digits as an extended value, exactly.  A 64-bit integer
   load would wait for both halves to be stored; two 32-bit loads do not
   (FILD is signed: each half goes in less 2^31, which is added back). */
static inline ext ext_of_u64(uint64_t a)
{
    if (a < 0x80000000u)
        return (ext)(int32_t)a;
    ext hi = (ext)(int32_t)((uint32_t)(a >> 32) - 0x80000000u) + 2147483648.0L;
    ext lo = (ext)(int32_t)((uint32_t)a - 0x80000000u) + 2147483648.0L;
    return hi * 4294967296.0L + lo;
}

/* The double nearest to v, 10^287 <= v < 10^330, ties to even, where the
   x87's own rounding of v could overflow: that of v / 2^128, exact and far
   inside the double range, whose exponent then goes up by 128 (to an
   infinity beyond the largest double).  Rounded by the x87 as v would be,
   and stored as a double: storing v itself for its fields, and reading them
   back, measured 117 ns under a host word that the caller changes
   (0x027F), against 35. */
static inline uint64_t f64_of_big(ext v)
{
    double r = (double)(v * 0x1p-128L);
    fpu_out(r);
    uint64_t b;
    __builtin_memcpy(&b, &r, 8);
    b += (uint64_t)128 << 52;
    return b >= F64_INF ? F64_INF : b;
}

/*
 * The x87 job's steps for a text whose digits all went into a, in a few
 * instructions: a / 10^nfrac, times or divided by 10^exp, then to a
 * double, where the host's control word masks what the steps can raise.
 * The value's decimal exponent lies from s = +-exp - nfrac to s + 19.3:
 * within the table's powers and far inside the extended range, no step
 * but the last raises anything but the inexact exception.  The last one
 * rounds to a double: from 10^307 on it is made in integers instead (it
 * could overflow), and below 10^-306 it may underflow, whose mask the
 * host's word must then set as well.  Only under 64-bit precision and
 * rounding to nearest (0x037F, and the Pascal-style hosts' 0x1332 and
 * 0x1372) do the steps round as the device's do.  The host's stack must
 * leave them two registers: an empty stack, as nearly always.  Else 0.
 * 8 ns for a division, against 15 to 20 for the same in integers
 * (quotient_value()).  Measured slower: under another precision, a word
 * with the precision changed loaded for the steps and the host's put back
 * (as the job's scope does): 3 ns more for most texts under 0x027F, but
 * 98 to 132 ns against 30 to 50 for some texts and entry points.
 */
static inline uint64_t x87_steps(uint64_t a, int nfrac, int exp, int down, X87Stack st)
{
    int s = (down ? -exp : exp) - (nfrac > 0 ? nfrac : 0);
    if (s < -345 || s > 309 || exp > POW10_LAST)
        return 0;
    uint16_t host;
    uint32_t cw = x87_control_word_ordered(host);
    uint32_t need = 0x0F00 | (s < -306 ? FPU_INEXACT | FPU_UNDERFLOW : FPU_INEXACT);
    if ((cw & need) != (need & ~0x0C00u)) {
        FALLBACK(x87_steps_host_word);
        return 0;
    }
    if (st == STACK_CHECKED && !x87_stack_empty()) {
        FALLBACK(x87_steps_host_stack);
        return 0;
    }
    fpu_in(a);
    ext acc = ext_of_u64(a);
    if (nfrac > 0)
        acc = acc / POW10.p[nfrac];
    if (exp != 0)
        acc = down ? acc / POW10.p[exp] : acc * POW10.p[exp];
    uint64_t b;
    if (s > 287) {
        b = f64_of_big(acc);
    } else {
        double r = (double)acc;
        fpu_out(r);
        __builtin_memcpy(&b, &r, 8);
    }
    return b;
}

#if defined(__x86_64__)
/*
 * x86-64: the x87 job's steps in integers, whatever the host's word (a
 * 53-bit precision, the one that x64 runtimes leave, keeps them from the
 * x87): a / 10^nfrac (as quotient_value() makes it, and a division by
 * 10^exp up to 10^27), times or divided by the table's 10^exp, each
 * rounded to a 64-bit significand to nearest, ties to even, as the x87
 * rounds them; then to a double.  A 64-bit product is one instruction
 * here, and so is a 128-by-64-bit division, whose remainder tells the
 * rounding exactly.  For a normal double only; else 0, and the x87.
 */
static __attribute__((noinline)) uint64_t integer_steps(uint64_t a, int nfrac, int exp, int down)
{
    uint64_t m, f = 0;
    int e;
    int k = nfrac > 0 ? nfrac : down && exp <= QUOTIENT_MAX ? exp : 0;
    if (k > 0) {
        /* a / 10^k as quotient_value() makes it, with 64-bit products: the
           quotient is (m + f / 2^64) x 2^e. */
        if (k > QUOTIENT_MAX)
            return 0;
        int n = __builtin_clzll(a);
        U128 r = RECIP5.r[k], lo = mul64(a << n, r.lo), hi = mul64(a << n, r.hi);
        uint64_t p1 = hi.lo + lo.hi, p2 = hi.hi + (p1 < lo.hi);
        int top = (int)(p2 >> 63);
        m = top ? p2 : p2 << 1 | p1 >> 63;
        f = top ? p1 : p1 << 1 | lo.lo >> 63;
        e = 1 - RECIP5.bits[k] - n - k - !top;
        if (__builtin_expect(f - 0x8000000000000000ull < 2, 0)) {
            FALLBACK(integer_steps_near_half);
            return 0;
        }
        if (k == exp && nfrac <= 0)
            exp = 0;               /* the exponent's division was the one */
        if (f >> 63 && ++m == 0) { /* to nearest: no quotient is a tie */
            m = 1ull << 63;
            e++;
        }
    } else {
        int n = __builtin_clzll(a);
        m = a << n;
        e = -n;
    }
    if (exp != 0) {
        if (exp > POW10_LAST)
            return 0;
        uint64_t pm;
        uint16_t pe;
        __builtin_memcpy(&pm, &POW10.p[exp], 8);
        __builtin_memcpy(&pe, (const char *)&POW10.p[exp] + 8, 2);
        e += down ? -(pe - 16383 - 63) : pe - 16383 - 63; /* 10^exp = pm x 2^(pe - 16446) */
        uint64_t hi, lo;
        bool up;
        if (!down) {
            U128 x = mul64(m, pm); /* 2^126 <= x < 2^128 */
            hi = x.hi;
            lo = x.lo;
            if (!(hi >> 63)) {
                hi = hi << 1 | lo >> 63;
                lo <<= 1;
            } else {
                e++;
            }
            e += 63;
            up = lo > 0x8000000000000000ull || (lo == 0x8000000000000000ull && (hi & 1));
        } else {
            /* m x 2^64 / pm, or m x 2^63 / pm from pm on: the quotient
               lies in [2^63, 2^64). */
            uint64_t nh = m, nl = 0, r;
            e -= 64;
            if (m >= pm) {
                nh = m >> 1;
                nl = m << 63;
                e++;
            }
            __asm__("divq %4" : "=a"(hi), "=d"(r) : "a"(nl), "d"(nh), "rm"(pm) : "cc");
            up = r > pm - r || (r == pm - r && (hi & 1));
        }
        m = hi;
        if (up && ++m == 0) {
            m = 1ull << 63;
            e++;
        }
    }
    /* m x 2^e to 53 bits, ties to even: d x 2^(e + 11), 2^52 <= d <= 2^53. */
    uint32_t rest = (uint32_t)m & 0x7FF;
    uint64_t d = m >> 11;
    d += rest > 0x400 || (rest == 0x400 && (d & 1));
    int field = 1086 + e; /* of m x 2^e, d's leading bit added below */
    if (field < 1 || field > 2046) {
        FALLBACK(integer_steps_beyond_normal);
        return 0;
    }
    uint64_t b = ((uint64_t)(field - 1) << 52) + d;
    return b < F64_INF ? b : 0;
}
#endif

/* The single division of the digits, where the text has one: a fraction
   and no exponent, or an exponent that divides and no fraction. */
static inline uint64_t one_division(uint64_t a, int nfrac, int exp, int down)
{
    int k = exp == 0 ? nfrac : nfrac <= 0 && down ? exp : 0;
    return k >= 1 && k <= QUOTIENT_MAX ? quotient_value(a, k) : 0;
}

/* The value without the x87 job, or 0: exact where no operation rounds
   but the last; the job's steps where the host's word lets them run as
   they are; or the text's one division by a power of ten with both its
   roundings, in integers; else the x87 job (value_job()) makes it, one
   rounded operation per step.  Measured slower: this choice made for the
   number-text reader too, where the compiler then keeps exact_value() out
   of line (number texts 33 to 42 ns, short texts 16 to 18). */
static inline uint64_t value_fast(uint64_t a, int nfrac, int exp, int down, X87Stack st)
{
    uint64_t v = exact_value(a, nfrac, exp, down);
    /* On x86-64 the integer steps come first: faster there than the x87
       steps under the host's word (the 64-bit DLL, 15 digits: 15.0 ns
       against 19.0; number texts 15.2 against 20.9), and under any other
       word than the x87 job (number texts under 0x027F: 29.8). */
#if defined(__x86_64__)
    if (!v)
        v = integer_steps(a, nfrac, exp, down);
#endif
    if (!v)
        v = x87_steps(a, nfrac, exp, down, st);
    return v ? v : one_division(a, nfrac, exp, down);
}

/*
 * The value of a text that needs rounded arithmetic, |value| as bits in r:
 * the leading digits a, then `more` digits from d on (a point among them is
 * passed over), divided by 10^nfrac, times or divided by 10^exp; lead is
 * the place of the first significant digit (1 for the units).
 */
struct ValueJob {
    uint64_t a;
    const char *d;
    int more, lead, nfrac, exp, down;
    f64 r;
};

/* The accumulator divided by the power of ten of the fraction, times or
   divided by that of the exponent. */
static inline ext finish(ext acc, const ValueJob *j)
{
    if (j->nfrac > 0)
        acc = acc / pow10_ext(j->nfrac);
    if (j->exp != 0)
        acc = scale(acc, j->exp, j->down);
    return acc;
}

/*
 * A long run of digits: past the point where digits count, the chain is
 * i multiplications by ten, within i x 2^-64 of the accumulator times 10^i
 * (each rounds by 2^-64 at most).  The accumulator times the table's 10^i,
 * put right by its residue, is within two units in its last place of that:
 * it stands for the chain.  Carried through the same division and power,
 * the two results differ by less than i + 16 units in the last place of
 * the 64-bit result.  The double it rounds to is then the chain's, unless
 * a point halfway between two doubles lies that close to it: the chain
 * runs then.  Only for values well inside the range of normal doubles,
 * where halfway points lie 2^10 units off every 2^11 units (and 2^9 off
 * the binade's edge below).
 */
enum { LONG_RUN = 8 };

static inline bool decided(ext v, int i)
{
    ExtFields f = fields_of(v);
    int e = f.exp - 16383;
    uint32_t low = (uint32_t)f.signif & 0x7FF, bound = (uint32_t)i + 16;
    return e > -1022 && e < 1023 && (low > 0x400 ? low - 0x400 : 0x400 - low) > bound;
}

/* The decimal exponents that a value of a double's range lies within one
   of; from E10_BIG on the last rounding can overflow. */
enum { E10_MIN = -323, E10_MAX = 309, E10_BIG = 308 };

static void value_job(void *arg)
{
    ValueJob *j = (ValueJob *)arg;

    /* Its decimal exponent lies within one of e10, from E10_MIN to
       E10_MAX.  Then the powers are 10^580 at most, and no operation in
       extended precision can overflow or underflow; the last rounding of
       a value of 10^307 or more is made in integers, and cannot overflow
       either.  From 10^-307 on, the inexact flag is the only one that can
       go up, and every host masks it: the scope keeps the host's masks.
       Below, the last rounding may underflow, and a tiny value may be
       denormal: those flags' masks are what counts there.  No operation
       is invalid or divides by zero: the mantissa is not 0, and every
       divisor is a power of ten. */
    int e10 = j->lead + (j->down ? -j->exp : j->exp);
    uint16_t raises = e10 >= -306 ? FPU_INEXACT : FPU_INEXACT | FPU_UNDERFLOW | FPU_DENORMAL;
    FpuScope fpu(FPU_EXTENDED, raises);
    uint64_t a = j->a;
    fpu_in(a);
    ext acc = ext_of_u64(a);

    /* Past nineteen digits rounding counts, and each digit takes its own
       two steps; from 2^65 on, ten times the accumulator is a multiple of
       32 and a digit cannot move it: the steps are multiplications. */
    const char *d = j->d;
    int i = j->more;
    for (; i > 0 && acc < 0x1p65L; i--, d++) {
        if (*d == '.')
            d++;
        acc = acc * 10 + (ext)(*d - '0');
    }
    if (i >= LONG_RUN && raises == FPU_INEXACT) {
        ext e = acc * POW10.p[i];
        ext v = finish(e + e * POW10.residue[i], j);
        if (decided(v, i)) { /* well inside the range: no overflow */
            double r = (double)v;
            fpu_out(r);
            __builtin_memcpy(&j->r, &r, 8);
            return;
        }
        FALLBACK(long_run_undecided);
    }
    for (; i > 0; i--)
        acc = acc * 10;
    acc = finish(acc, j);

    if (e10 >= E10_BIG) {
        j->r = f64_of_big(acc);
        return;
    }
    double r = (double)acc; /* to nearest, subnormals and signed zero included */
    fpu_out(r);
    __builtin_memcpy(&j->r, &r, 8);
}

/* The count of zeros in front of the first other digit, the point passed
   over. */
static int leading_zeros(const char *digits, int nint, const char *frac, int nfrac)
{
    int z = 0;
    while (z < nint && digits[z] == '0')
        z++;
    if (z == nint)
        for (int i = 0; i < nfrac && frac[i] == '0'; i++)
            z++;
    return z;
}

/* The x87 work of a number's value.  Beyond the range the value is an
   infinity, or a zero, and needs no arithmetic: a value within one of
   10^310 or more is above the largest double by far, one within one of
   10^-324 or less below half the least subnormal. */
static inline f64 x87_value(ValueJob &job, X87Stack st)
{
    int e10 = job.lead + (job.down ? -job.exp : job.exp);
    if (e10 > E10_MAX)
        return F64_INF;
    if (e10 < E10_MIN)
        return 0;
    x87_run_on(st, value_job, &job);
    return job.r;
}

/*
 * The number text as the device writes it, the text that hosts hand back
 * most often: a blank or a sign (after a blank for a fourteen-digit text),
 * one digit, the point, 13 to 15 digits, "E", a sign and three digits;
 * 21 to 23 characters.  The general reader below takes it too, in more
 * steps; this one checks it by its places and takes its digits four at a
 * time.  For a text of 21 to 23 characters; returns false if it is not a
 * number text.
 */
static __attribute__((noinline)) bool read_number_text(const char *ch, size_t len, X87Stack st,
                                                       f64 *r)
{
    const char *e = ch + len - 5;
    int pt = ch[2] == '.' ? 2 : 3;       /* the point */
    int nfrac = (int)(len - 5) - pt - 1; /* 13 to 15 */
    char s0 = ch[pt - 2], s1 = ch[pt - 3 < 0 ? 0 : pt - 3];
    bool blank0 = s0 == ' ' || s0 == '\t';
    if (!(blank0 || s0 == '-' || s0 == '+') || ch[pt] != '.' || !is_digit(ch[pt - 1]))
        return false;
    if (pt == 3 && !(s1 == ' ' || s1 == '\t')) /* a sign has a blank before it */
        return false;
    if (e[0] != 'E' || (e[1] != '+' && e[1] != '-') || !is_digit(e[2]) || !is_digit(e[3]) ||
        !is_digit(e[4]))
        return false;
    const char *f = ch + pt + 1;
    uint32_t w0 = load4(f), w1 = load4(f + 4), w2 = load4(f + 8), t = 0;
    if (!four_digits(w0) || !four_digits(w1) || !four_digits(w2))
        return false;
    for (int i = 12; i < nfrac; i++) {
        if (!is_digit(f[i]))
            return false;
        t = t * 10 + (uint32_t)(f[i] - '0');
    }
    uint32_t hi = (uint32_t)(ch[pt - 1] - '0') * 100000000u + value4(w0) * 10000u + value4(w1);
    uint64_t a =
        (uint64_t)hi * (uint32_t)P10U[nfrac - 8] + value4(w2) * (uint32_t)P10U[nfrac - 12] + t;
    int exp = (e[2] - '0') * 100 + (e[3] - '0') * 10 + (e[4] - '0');
    f64 sign = s0 == '-' ? F64_SIGN : 0;
    if (a == 0) {
        *r = sign;
        return true;
    }
    /* Of value_fast()'s paths exact_value() cannot apply to 13 to 15
       digits after the point (or gives what the others do), and the one
       division only without an exponent. */
#if defined(__x86_64__)
    uint64_t v = integer_steps(a, nfrac, exp, e[1] == '-');
    if (!v)
        v = x87_steps(a, nfrac, exp, e[1] == '-', st);
#else
    uint64_t v = x87_steps(a, nfrac, exp, e[1] == '-', st);
#endif
    if (!v && exp == 0)
        v = quotient_value(a, nfrac);
    if (v) {
        *r = sign | v;
        return true;
    }
    ValueJob job = {
        a,           nullptr,
        0,           ch[pt - 1] != '0' ? 1 : 1 - leading_zeros(ch + pt - 1, 1, f, nfrac),
        nfrac,       exp,
        e[1] == '-', 0};
    *r = sign | x87_value(job, st);
    return true;
}

static inline f64 read_text(const char *ch, size_t len, X87Stack st)
{
    /* A number ends in a digit, or in its point: any other last character
       (the device's "Nan" and "Inf", a trailing blank, an exponent letter
       or sign with no digit) makes the text no number, whatever is in
       front. */
    if (len == 0 || (!is_digit(ch[len - 1]) && ch[len - 1] != '.'))
        return 0;
    f64 r;
    if (len - 21 <= 2) {
        if (read_number_text(ch, len, st, &r))
            return r;
        FALLBACK(number_text_form);
    }

    const char *p = ch, *end = ch + len, *digits, *frac = nullptr;
    int neg = 0, exp = 0, down = 0, nint, nfrac = -1;

    /* The form first: no arithmetic for a text that is not a number. */
    if (len > TEXT_MAX)
        return 0;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    if (p < end && (*p == '+' || *p == '-'))
        neg = *p++ == '-';
    digits = p;
    p = skip_digits(p, end);
    nint = (int)(p - digits);
    if (p < end && *p == '.') {
        frac = ++p;
        p = skip_digits(p, end);
        nfrac = (int)(p - frac);
    }
    int nd = nint + (nfrac > 0 ? nfrac : 0);
    if (nd == 0) /* no digit at all */
        return 0;
    if (p < end && (*p == 'E' || *p == 'e')) {
        p++;
        if (p < end && (*p == '+' || *p == '-'))
            down = *p++ == '-';
        exp = read_exponent(&p, end);
        if (exp < 0)
            return 0;
    }
    if (p != end) /* anything after the number */
        return 0;

    /* The first nineteen digits, exact in an integer: those of the
       integer part, then those of the fraction. */
    f64 sign = neg ? F64_SIGN : 0;
    int ni = nint < SIG_EXACT ? nint : SIG_EXACT;
    int nf = nfrac > 0 ? (nfrac < SIG_EXACT - ni ? nfrac : SIG_EXACT - ni) : 0;
    uint64_t a;
    if (nd <= CHUNK) { /* in 32 bits */
        a = ni ? chunk(digits, ni) : 0;
        a = nf ? (uint32_t)a * (uint32_t)P10U[nf] + chunk(frac, nf) : a;
    } else {
        a = append_digits(append_digits(0, digits, ni), frac, nf);
    }
    int more = nd - ni - nf;

    /* A zero mantissa is zero of the text's sign whatever the exponent (no
       0 x inf). */
    if (a == 0 && more == 0)
        return sign;
    if (more == 0) {
        uint64_t v = value_fast(a, nfrac, exp, down, st);
        if (v)
            return sign | v;
    }

    int z = leading_zeros(digits, nint, frac, nfrac);
    if (z == nd) /* zeros past nineteen of them */
        return sign;
    ValueJob job = {a, ni < nint ? digits + ni : frac + nf, more, nint - z, nfrac, exp, down, 0};
    return sign | x87_value(job, st);
}

/*
 * A host's text is read once, into a copy: whatever another thread does to
 * it meanwhile, measuring, checking and parsing all see the same bytes,
 * and no byte past the 256th is read.
 */
/* Measured slower: no copy, the text parsed as it is read, a byte at a
   time (250 digits: 232 to 252 ns against 183 for the copy and the
   reader of known lengths; 15 digits 31 against 29); and the copy read by
   the reader a byte at a time, so that no load waits for the copy's
   stores to land (a name entry point on 19 digits: 56 ns against 53). */
/* r(t, n) on the copy t of z, of n bytes: TEXT_MAX + 1 if z has no
   terminator within its 256 bytes.  Measured slower: the copy a function
   that gives its length to the reader's caller (a number of 250 digits
   through sadstr: 312 ns against 290). */
template <class Reader>
static inline __attribute__((always_inline)) f64 with_host_copy(const char *z, Reader r)
{
    uint32_t t[(TEXT_MAX + 1) / 4]; /* the copy, four bytes a word */
    size_t n = 0;
    if (z) {
        /* Four bytes a step, each looked at before the next is read, and
           stored together (a store a byte took 13 ns for 20 bytes); a 256th
           byte makes the text too long.  The word that holds the
           terminator is stored as well: the bytes past the text are never
           read. */
        const volatile unsigned char *v = (const volatile unsigned char *)z;
        uint32_t w;
        for (; n <= TEXT_MAX - 3; n += 4) {
            w = v[n];
            if (!w)
                goto copied;
            uint32_t c = v[n + 1];
            if (!c)
                goto copied_1;
            w |= c << 8;
            c = v[n + 2];
            if (!c)
                goto copied_2;
            w |= c << 16;
            c = v[n + 3];
            if (!c)
                goto copied_3;
            t[n / 4] = w | c << 24;
        }
        goto copied; /* 256 bytes, none of them the terminator */
    copied_3:
        n++;
    copied_2:
        n++;
    copied_1:
        n++;
        t[n / 4] = w;
    }
copied:
    return r((char *)t, n);
}

static inline f64 read_host_text(const char *z, X87Stack st)
{
    return with_host_copy(z, [st](const char *t, size_t n) { return read_text(t, n, st); });
}

/*
 * A host's text read only for the channel it rounds to: the rule of the
 * real-indexed entry points (to nearest, ties to even, the low 32 bits of
 * the whole number; 0 beyond 2^63, for infinities and NaN) needs the
 * number's place against the halves between whole numbers, not the number
 * itself.  The text is copied as NOMBREDUTEXTE copies it; a copy that is
 * no number is channel 0 there and then, and so is one whose value lies
 * below 0.1 or at 10^19 and beyond.  Between, the digits decide wherever
 * the number lies far enough from a half: the device's result r differs
 * from the text's decimal value v by less than |v| x 2^-52 (at most some
 * 1100 rounded extended operations for a text of 255 characters whose
 * point lands within 14 digits of its first significant one, each within
 * 2^-64, and the last rounding to a double within 2^-53).  With P digits
 * before the point (0 <= P <= 14) and the fraction f, f >= 0.5 + 10^-j or
 * f <= 0.5 - 10^-j with P + j <= 15 puts r on the same side of the half
 * as v.  An exact half of at most nineteen significant digits and no
 * exponent is computed exactly: ties to even.  The rest is read from the
 * copy by the reader.
 */
/* Measured slower: the text parsed as it is read, each byte copied as it
   is taken (a name entry point on the device's 22-character NaN texts:
   14.5 ns against 9.7, though 19 digits took 26.5 against 30.7). */
enum { CHANNEL_DIGITS = 14, EXP_CHANNEL_CAP = 100000 };

/* The whole number c as a double: its channel is c's. */
static inline f64 whole_of_channel(uint32_t c, int neg)
{
    return c ? f64_of_i32((int32_t)(neg ? 0u - c : c)) : 0;
}

static inline f64 read_channel_of_copy(char *t, size_t len, X87Stack st)
{
    char *end = t + len;
    /* A number ends in a digit or its point (see read_text()); a zero
       after the copy ends every run below. */
    if (len == 0 || len > TEXT_MAX || (!is_digit(end[-1]) && end[-1] != '.'))
        return 0;
    *end = 0;
    const char *p = t;
    while (*p == ' ' || *p == '\t')
        p++;
    int neg = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    const char *m0 = p; /* the mantissa, m0 to m1 */
    while (*p == '0')
        p++;
    const char *first = p, *point = nullptr; /* the first significant digit, the point */
    p = skip_digits(p, end);
    if (*p == '.') {
        point = p++;
        if (first == point) { /* zeros after the point too */
            while (*p == '0')
                p++;
            first = p;
        }
        p = skip_digits(p, end);
    }
    const char *m1 = p;
    if (m1 - m0 - (point != nullptr) == 0) /* no digit at all */
        return 0;
    int exp = 0;
    if (*p == 'E' || *p == 'e') {
        p++;
        int down = *p == '-';
        if (*p == '-' || *p == '+')
            p++;
        if (!is_digit(*p))
            return 0;
        for (; is_digit(*p); p++) {
            exp = exp * 10 + (*p - '0');
            exp = exp > EXP_CHANNEL_CAP ? EXP_CHANNEL_CAP : exp;
        }
        exp = down ? -exp : exp;
    }
    if (p != end) /* anything after the number */
        return 0;
    if (first == m1) /* zeros only */
        return 0;
    /* P: the digits before the point from the first significant one (less
       the zeros after the point in front of it), moved by the exponent. */
    int lead = (int)(!point ? m1 - first : point > first ? point - first : point + 1 - first);
    int P = lead + exp;
    if (P < 0 || P >= 20) /* below 0.1, or from 10^19 on, past 2^63 */
        return 0;
    if (P > CHANNEL_DIGITS) {
        FALLBACK(channel_text_magnitude);
        return read_text(t, len, st);
    }
    /* The significant digits in turn, the point passed over, zeros past
       the last. */
    const char *q = first;
    auto more = [&]() {
        q += q == point;
        return q < m1;
    };
    auto digit = [&]() -> unsigned { return more() ? (unsigned)(*q++ - '0') : 0; };
    uint32_t n = 0; /* the whole part, modulo 2^32 */
    for (int k = 0; k < P; k++)
        n = n * 10 + digit();
    unsigned f1 = digit();
    int up = f1 > 5;
    if (f1 == 4 || f1 == 5) {
        /* After a 4 the fraction lies 10^-j or more below a half, j the
           place of the first digit other than 9 (those past the last are
           zeros); after a 5, 10^-j or more above it, j the place of the
           first digit other than 0, or it is the half itself. */
        const unsigned run = f1 == 4 ? 9 : 0;
        int j = 2, half = 0;
        for (;; j++) {
            if (!more()) {
                half = f1 == 5;
                break;
            }
            if (digit() != run)
                break;
        }
        if (half) {
            /* Exact where the digits fit in an integer and nothing but the
               fraction's division applies. */
            if (exp != 0 || m1 - first - (point > first) > SIG_EXACT) {
                FALLBACK(channel_half_inexact);
                return read_text(t, len, st);
            }
            up = n & 1; /* ties to even */
        } else {
            if (P + j > 15) {
                FALLBACK(channel_near_half);
                return read_text(t, len, st);
            }
            up = f1 == 5;
        }
    }
    return whole_of_channel(n + (uint32_t)up, neg);
}

f64 NOMBREDECHAINE(const char *ch, size_t len) { return read_text(ch, len, STACK_CHECKED); }
f64 NOMBREDUTEXTE(const char *z) { return read_host_text(z, STACK_CHECKED); }
f64 NOMBREDUTEXTE_X87(const char *z) { return read_host_text(z, STACK_FREE); }
static inline f64 read_channel_text(const char *z, X87Stack st)
{
    return with_host_copy(z, [st](char *t, size_t n) { return read_channel_of_copy(t, n, st); });
}
f64 channel_number_of_text(const char *z) { return read_channel_text(z, STACK_CHECKED); }
f64 channel_number_of_text_x87(const char *z) { return read_channel_text(z, STACK_FREE); }
