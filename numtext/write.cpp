/*
 * Number to text, as the device computes it.
 *
 * The device's procedure, the chain (digit_chain() below), takes the
 * digits of |x| from a chain of divisions by ten for the integer part and
 * of multiplications by ten for the fraction, all rounded in x87 extended
 * precision, with the device's bias added before the rounding increment.
 * The digit string carries a guard digit in front, which only a carry can
 * make nonzero; the count of digits can then move off fifteen (fourteen or
 * sixteen), and the text keeps whatever length results.
 *
 * The chain is long: one rounded division per decimal place above the
 * point, one rounded multiplication per place below it.  The fast paths
 * find its digits by other arithmetic and prove them: each knows how far
 * the chain's roundings can move the value it looks at, and gives up (the
 * chain then runs) wherever a digit or a threshold lies within that
 * distance.  For the P digits that the chain draws from a fraction F (the
 * fraction left of a value above 1, or a value below 1 multiplied up to
 * 0.1 or more), what they compute is
 *
 *     O = floor(10^P x (F + BIAS + H)),    H = 0.5 / 10^P,
 *
 * the chain with its roundings taken out: BIAS goes in, then H if the sum
 * has reached it (if not, 10^P x (F + BIAS + H) is below 1 and O is 0 all
 * the same), a sum that reaches 1 carries into the digits before, and the
 * digits are those of the sum, since the digits times their powers of ten
 * plus the last fraction add up to 10^P times the sum exactly, but for the
 * roundings of the products by ten.  Those are half a unit in the last
 * place of a value below ten at most, 2^-61, and add up to less than
 * 2^-61 x 10^P / 9; the two sums round by 2^-64 each at most, H by 2^-65.
 * That is below 0.37 x 2^-61 x 10^P in all; the paths allow 2^-61 x 10^P,
 * plus what the chain's own roundings do to F.
 *
 *   - Integer paths, which need no x87: values from 1 to 2^64, whose
 *     integer digits are those of the whole part (the division chain's
 *     terms follow each other exactly there, see digits_of_whole()), and
 *     values from 2^-80 to 1, whose fraction F = |x| x 10^j the chain
 *     makes in j rounded products, the first four exact (a 53-bit
 *     significand times 5^4 fits in 64 bits), each later one within
 *     2^-64 of its value.
 *   - x87 paths, for larger and smaller values: one operation by the power
 *     in the table, which is itself within 2^-64 per step past 10^27 of
 *     the true power.
 *   - The chain, for the rest: values next to a power of ten, whose chain
 *     has a term between 1 - 2^-52 and 1, and whatever a bound left open.
 */
#include "numtext/numtext.h"

#include "numtext/ext.h"
#include "fp/coverage.h"
#include "fp/fpuscope.h"
#include "fp/ieee.h"
#include "fp/x87stack.h"

enum {
    DIGITS = 15,     /* significant digits of a number text */
    FIELD = 22,      /* shorter texts are right-aligned in this */
    TERMS_MAX = 309, /* terms of the division chain of the largest double */
    SCALE_MAX = 323  /* tens that bring the least subnormal to 0.494 */
};

/* The digits of a number text: n of them (14, 15 or 16, the first not 0)
   in d, and the decimal exponent of the first. */
struct Digits {
    char d[16];
    int n, e;
};

/* ---------------------------------------------------------------------- */
/* Integer arithmetic                                                      */
/* ---------------------------------------------------------------------- */

/* v / 10^8, and v % 10^8 in *rem, for v < 10^8 x 2^32: one 64-by-32
   division. */
static inline uint32_t div1e8(uint64_t v, uint32_t *rem)
{
#if defined(__i386__)
    uint32_t q, r;
    __asm__("divl %4"
            : "=a"(q), "=d"(r)
            : "a"((uint32_t)v), "d"((uint32_t)(v >> 32)), "rm"(100000000u));
    *rem = r;
    return q;
#else
    *rem = (uint32_t)(v % 100000000u);
    return (uint32_t)(v / 100000000u);
#endif
}

/* v / d, and v % d in *rem, for a 32-bit d: two 64-by-32 divisions. */
static inline uint64_t div32(uint64_t v, uint32_t d, uint32_t *rem)
{
#if defined(__i386__)
    uint32_t hi = (uint32_t)(v >> 32), q1 = hi / d, q0, r;
    __asm__("divl %4" : "=a"(q0), "=d"(r) : "a"((uint32_t)v), "d"(hi % d), "rm"(d));
    *rem = r;
    return (uint64_t)q1 << 32 | q0;
#else
    *rem = (uint32_t)(v % d);
    return v / d;
#endif
}

static const char PAIRS[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/* The 8 digits of v < 10^8, leading zeros included. */
static inline void put8(char *p, uint32_t v)
{
    uint32_t hi = v / 10000, lo = v % 10000;
    __builtin_memcpy(p, PAIRS + 2 * (hi / 100), 2);
    __builtin_memcpy(p + 2, PAIRS + 2 * (hi % 100), 2);
    __builtin_memcpy(p + 4, PAIRS + 2 * (lo / 100), 2);
    __builtin_memcpy(p + 6, PAIRS + 2 * (lo % 100), 2);
}

/* The n digits of v < 10^n, n <= 16, as the digits of *out.  (All copies
   have a fixed length: a copy of a length known only when it runs would be
   a string instruction, which a host's direction flag turns round.) */
static void put_digits(Digits *out, uint64_t v, int n)
{
    char t[32];
    uint32_t lo, hi = div1e8(v, &lo);
    put8(t, hi);
    put8(t + 8, lo);
    __builtin_memcpy(out->d, t + 16 - n, 16);
    out->n = n;
}

/* ---------------------------------------------------------------------- */
/* The constants of the fast paths                                         */
/* ---------------------------------------------------------------------- */

/* K[P] = 10^P x BIAS + 0.5 in units of 2^-64 (the 0.5 stands for 10^P x H,
   within 2^-65), P = 0..15; BIAS is 0x800000000C4D485B x 2^-115. */
struct KTable {
    uint64_t k[16];
};
static constexpr KTable k_table(void)
{
    KTable t{};
    uint64_t q = 1;
    for (int p = 0; p < 16; p++, q *= 10) {
        U128 x = mul64c(0x800000000C4D485Bull, q); /* then x 2^-51 */
        t.k[p] = 0x8000000000000000ull + (x.hi << 13 | x.lo >> 51);
    }
    return t;
}
static constexpr KTable K = k_table();

/* 10^15 x TENTH_MINUS_BIAS, and ten times that, in units of 2^-64;
   TENTH_MINUS_BIAS is 0xCCCCCCCCCCCC4CCD x 2^-67. */
static constexpr U128 tmb15(uint64_t times)
{
    U128 x = mul64c(0xCCCCCCCCCCCC4CCDull, 1000000000000000ull * times);
    return U128{x.hi >> 3, x.hi << 61 | x.lo >> 3};
}
static constexpr U128 TMB15 = tmb15(1), TMB15_TEN = tmb15(10);

/* 10^15 x BIAS + 0.5 as an extended value. */
static constexpr ext K15 = (ext)K.k[15] * 0x1p-64L;

/* ---------------------------------------------------------------------- */
/* Integer paths                                                           */
/* ---------------------------------------------------------------------- */

/*
 * 1 <= d < 2^64, d = n + fbits / 2^k.  The division chain's terms below
 * 2^64 have integer parts that follow each other exactly: for a term
 * t = i + φ, φ <= 1 - ulp(t), t / 10 lies at least ulp(t) / 10 below the
 * next whole number and rounds by ulp(t) / 16 at most.  So the integer
 * digits are those of n, and the chain's m terms are n's m digits, except
 * next to a power of ten, where a term can fall between 1 - 2^-52 and 1:
 * those values, with fifteen nines in front, take the chain.
 */
static bool digits_of_whole(uint64_t n, uint64_t fbits, int k, Digits *out)
{
    int m = 1;
    while (m < 20 && n >= P10U[m])
        m++;
    out->e = m - 1;
    if (m > DIGITS) {
        /* The first fifteen digits, up by one if the sixteenth is 5 or
           more: its term less ten times the next one's whole part, plus
           BIAS, reaches 5 exactly then (a fraction with ulp 2^-14 or more
           cannot bring a 4 up to 5 - BIAS). */
        uint32_t r, d16;
        uint64_t i15 = div32(div32(n, (uint32_t)P10U[m - 16], &r), 10, &d16);
        if (i15 == P10U[15] - 1) {
            FALLBACK(whole_fifteen_nines);
            return false;
        }
        put_digits(out, i15 + (d16 >= 5), DIGITS);
        return true;
    }
    if (n == P10U[m] - 1) {
        FALLBACK(whole_all_nines);
        return false;
    }
    int p = DIGITS - m;
    uint64_t o = 0;
    if (fbits) {
        /* O = floor(10^P x f + K), from 10^P x fbits < 2^(k + 47) moved
           to 64 fraction bits (k is 1 to 52). */
        U128 x = mul64(fbits, P10U[p]);
        int sh = 64 - k;
        x = add128(U128{x.hi << sh | x.lo >> (64 - sh), x.lo << sh}, K.k[p]);
        uint64_t b = 8 * P10U[p]; /* 2^-61 x 10^P */
        if (x.lo < b || x.lo > ~b) {
            FALLBACK(whole_fraction_digit_bound);
            return false;
        }
        o = x.hi;
    }
    if (o < P10U[p]) {
        put_digits(out, n * P10U[p] + o, DIGITS);
    } else if (p >= 2) {
        /* The fraction carried: one digit fewer, all zeros but the last
           of the integer part's; with one place left a 0 fills it. */
        put_digits(out, (n + 1) * P10U[p - 1], DIGITS - 1);
    } else {
        put_digits(out, (n + 1) * (p == 1 ? 10 : 1), DIGITS);
    }
    return true;
}

/* M x 10^n x 2^s, n <= 38, s <= 11, cut to 128 bits (the caller knows it
   fits): the 192-bit product, shifted. */
static U128 scaled_product(uint64_t M, int n, int s)
{
    U128 p = P10X.p[n];
    U128 lo = mul64(M, p.lo), hi = mul64(M, p.hi);
    uint64_t w0 = lo.lo, w1 = lo.hi + hi.lo, w2 = hi.hi + (w1 < lo.hi);
    if (s > 0)
        return U128{w1 << s | w0 >> (64 - s), w0 << s};
    for (s = -s; s >= 64; s -= 64) {
        w0 = w1;
        w1 = w2;
        w2 = 0;
    }
    if (s == 0)
        return U128{w1, w0};
    return U128{w1 >> s | w2 << (64 - s), w0 >> s | w1 << (64 - s)};
}

/*
 * 2^-80 <= d <= 1 - 2^-52, d = M x 2^q: the chain multiplies d by ten j
 * times, until it reaches TENTH_MINUS_BIAS, and draws fifteen digits from
 * the product W.  Z = 10^15 x d x 10^j exactly, from a 128-bit power.
 */
static bool digits_of_small(uint64_t M, int q, Digits *out)
{
    int t = q + 64 - __builtin_clzll(M); /* d in [2^(t-1), 2^t) */
    int j = (-t * 78913) >> 18;          /* about -log10(2^t) */
    U128 z;
    for (int tries = 0;; tries++) { /* TMB15 <= Z < 10 TMB15 */
        if (j < 0 || j > P10X_LAST - 15 || tries == 3) {
            FALLBACK(small_beyond_table);
            return false;
        }
        z = scaled_product(M, j + 15, q + 64);
        if (lt128(z, TMB15))
            j++;
        else if (!lt128(z, TMB15_TEN))
            j--;
        else
            break;
    }
    /* W is within (j - 4) x 2^-64 of d x 10^j, and Z within a unit of
       10^15 times that: the bound is that of any fraction, and 10^15 x
       2^-64 per inexact product. */
    uint64_t b = P10U[15] * (uint64_t)((j > 4 ? j - 4 : 0) + 8) + 1;
    if (lt128(z, add128(TMB15, b)) || !lt128(z, sub128(TMB15_TEN, b))) {
        FALLBACK(small_threshold_bound);
        return false;
    }
    U128 x = add128(z, K.k[15]);
    if (x.lo < b || x.lo > ~b) {
        FALLBACK(small_digit_bound);
        return false;
    }
    put_digits(out, x.hi, DIGITS);
    out->e = -j - 1;
    return true;
}

/* The digits by integer arithmetic alone, or false. */
static bool digits_fast(f64 a, Digits *out)
{
    int be = (int)(a >> 52);
    uint64_t M = (a & F64_FRAC) | (be ? 1ull << 52 : 0);
    int q = (be ? be : 1) - 1075; /* |x| = M x 2^q */
    if (a == 0) {
        __builtin_memset(out->d, '0', 16);
        out->n = DIGITS;
        out->e = 0;
        return true;
    }
    if (be >= 1023 && be < 1023 + 64) {
        if (q >= 0)
            return digits_of_whole(M << q, 0, 0, out);
        return digits_of_whole(M >> -q, M & ((1ull << -q) - 1), -q, out);
    }
    if (a <= 0x3FEFFFFFFFFFFFFEull && be >= 1023 - 80) /* 2^-80 <= d <= 1 - 2^-52 */
        return digits_of_small(M, q, out);
    return false;
}

/* ---------------------------------------------------------------------- */
/* The chain                                                               */
/* ---------------------------------------------------------------------- */

/* Add one at position i of the digit string s: a 9 becomes 0 and the one
   passes on to the position before.  The guard digit in front of the
   string stops every carry. */
static inline void increment(char *s, int i)
{
    while (s[i] == '9')
        s[i--] = '0';
    s[i]++;
}

/*
 * d (0 <= d < 1) as f / 2^61, when it is a whole multiple of 2^-61.  Then
 * 10 d = 5 f / 2^60 with 5 f below 2^64: the product fits the 64-bit
 * significand, is exact, and so is every later one.
 */
static inline int fixed_point(ext d, uint64_t *f)
{
    ExtFields x = fields_of(d);
    int k = 16385 - x.exp; /* d = m / 2^(63 + 16383 - exp) = (m >> k) / 2^61 */
    if (x.signif == 0) {
        *f = 0;
        return 1;
    }
    if (k >= 64 || (x.signif & ((1ull << k) - 1)))
        return 0;
    *f = x.signif >> k;
    return 1;
}

/* The next n digits of f / 2^61, which the x87 steps would give too: each
   digit is the whole part of ten times the fraction, 5 f over one binary
   place fewer. */
static void exact_digits(uint64_t f, int n, char *out)
{
    for (int bits = 61; n > 0; n--) {
        f *= 5;
        bits--;
        *out++ = (char)('0' + (f >> bits));
        f &= (1ull << bits) - 1;
    }
}

/* |x| as an extended value, exactly, and without the denormal exception
   that a double's load raises for a subnormal. */
static inline ext ext_of_double(f64 a)
{
    if (a >= 0x0010000000000000ull) {
        double xd;
        __builtin_memcpy(&xd, &a, 8);
        return xd;
    }
    X87Bits b = x87_of_f64(a);
    ext v;
    __asm__("fldt %1" : "=t"(v) : "m"(b));
    return v;
}

/*
 * The device's steps for |x| (bits a, finite, sign clear): the digit
 * string with its guard digit s[0] in front; returns its length, guard
 * included, and sets *ep to the decimal exponent of the digit after the
 * guard.  Runs inside an FpuScope.
 */
/* The terms read are those kept, which the compiler cannot see. */
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
static int digit_chain(f64 a, char *s, int *ep)
{
    ext ring[16]; /* the last sixteen terms of the division chain */
    ext d, q;
    int m = 0, p = DIGITS, e = 0, n = 0;

    d = ext_of_double(a);
    s[n++] = '0'; /* the guard digit */

    /* Integer part: Q(1) = D, Q(k+1) = Q(k) / 10, up to the first term that
       is not above ONE_MINUS_BIAS; m terms come before it, Q(k) is kept at
       ring[k % 16].  Only the last sixteen are read, so the terms above
       10^16 are not kept: |x| has more than l - 17 of those for a binary
       exponent l (l x 0.30103 is below its decimal one).  No double has
       more than TERMS_MAX terms. */
    q = d;
    if (a >= 0x4340000000000000ull) { /* 2^53 and above */
        int skip = (int)((((a >> 52) - 1023) * 78913) >> 18) - 17;
        for (; m < skip; m++)
            q = q / 10;
    }
    for (; q > ONE_MINUS_BIAS && m < TERMS_MAX; q = q / 10)
        ring[++m & 15] = q;

    /* Integer digits, from the smallest term back: each is the term less
       ten times the whole part of the term after it, cut to a whole number.
       Fifteen at most; with terms left over, the next one rounds the last
       digit at half a unit (BIAS cannot move a term's fraction there), and
       the fraction of x then gives no digit. */
    if (m >= 1) {
        ext prev = 0;
        int k;
        e = m - 1;
        for (k = m; k >= 1 && p > 0; k--, p--) {
            int g = int_of(trunc_ext(ring[k & 15] - prev));
            if (g > 9) {
                increment(s, n - 1);
                g -= 10;
            }
            s[n++] = (char)('0' + g);
            prev = whole(ring[k & 15]) * 10;
        }
        if (m > DIGITS) {
            /* int(v) >= 5 exactly when v >= 5 */
            if ((ring[k & 15] - prev) + BIAS >= 5)
                increment(s, n - 1);
            p = -1;
        }
    }

    /* Fraction: what the integer digits left, or for |x| <= ONE_MINUS_BIAS
       the value itself, brought up to TENTH_MINUS_BIAS or above by tens;
       SCALE_MAX of them do it for the least double.  (The bounds only say
       what the steps already imply: no value runs longer.) */
    if (d > ONE_MINUS_BIAS) {
        d = d - whole(d);
    } else if (d != 0) {
        for (int k = 0; d < TENTH_MINUS_BIAS && k < SCALE_MAX; k++) {
            d = d * 10;
            e--;
        }
        e--;
    }

    if (p >= 0) {
        /* Rounding: BIAS goes in first, then half a unit of the last digit
           if the fraction has reached it; a fraction that reaches 1 carries
           into the digits already written and costs one digit of those still
           to come (unless that was the last, when a 0 takes its place). */
        ext h = POW10.half_unit[p];
        if (d != 0)
            d = d + BIAS;
        if (d >= h)
            d = d + h;
        if (d >= 1) {
            increment(s, n - 1);
            d = d - whole(d);
            if (--p == 0)
                s[n++] = '0';
        }

        /* Fraction digits: d is below 1 here and after each digit, so it is
           its own fraction.  Once d is a whole multiple of 2^-61 every later
           product is exact, and the digits are those of that binary fraction:
           the integers take over. */
        for (; p > 0; p--) {
            ext g;
            int gi;
            uint64_t f;
            if (fixed_point(d, &f)) {
                exact_digits(f, p, s + n);
                n += p;
                break;
            }
            d = d * 10;
            g = whole(d);
            gi = int_of(g);
            if (gi == 10) {
                increment(s, n - 1);
                gi = 0;
            }
            s[n++] = (char)('0' + gi);
            d = d - g;
        }
    }

    *ep = e;
    return n;
}
#pragma GCC diagnostic pop

/* The chain's digit string as digits: an unused guard digit is dropped;
   one that a carry reached leads, a power of ten higher. */
static void digits_of_chain(f64 a, Digits *out)
{
    char s[20];
    int e, n = digit_chain(a, s, &e);
    int g = s[0] != '0';
    __builtin_memcpy(out->d, s + 1 - g, 16);
    out->n = n - 1 + g;
    out->e = e + g;
}

/* ---------------------------------------------------------------------- */
/* x87 paths                                                               */
/* ---------------------------------------------------------------------- */

/*
 * |x| >= 2^64: the chain divides by ten m - 1 times; with j = m - 16 its
 * term Q(j+1) lies in [10^15, 10^16), and the digits are those of
 * floor((Q(j+1) + 5) / 10), Q(j+1)'s fifteen first digits rounded at the
 * sixteenth (as for the integer paths).  Y = |x| / 10^j, one rounded
 * division by the table's power put right by its residue, stands for
 * Q(j+1): each of the chain's divisions rounds by 0.4 of a unit in the
 * last place at most (a quotient by ten is a whole number of fifths of a
 * unit), which is 0.8 of a unit of Y at most, however early the division;
 * the division by the table's power and the correction round once each,
 * and the residue, a float, leaves less than 2^-80 of Y.  j + 4 units bound
 * all of it.  (Without the residue the table's power adds a unit per step
 * past 10^27: 2j + 4 units, and the chain ran for up to 6 % of values
 * near 10^300, 121 ns a call there against 60 near 10^40.)
 */
static bool digits_of_large(ext d, int be, Digits *out)
{
    int j = (int)(((be - 1023) * 78913) >> 18) + 1 - 16; /* m - 16, or one less */
    for (int tries = 0; tries < 3; tries++) {
        if (j < 4 || j > POW10_LAST) /* never: j starts at 4 to 292 and moves up */
            return false;
        ext q = d / POW10.p[j];
        ExtFields y = fields_of(q - q * POW10.residue[j]);
        int fb = 16383 + 63 - y.exp; /* fraction bits */
        if (fb > 14 || fb < 10) {    /* beyond [2^49, 2^54) */
            j += fb > 14 ? -1 : 1;
            continue;
        }
        uint64_t i = y.signif >> fb, fr = y.signif & ((1ull << fb) - 1);
        if (i < P10U[15] || i >= P10U[16]) {
            j += i < P10U[15] ? -1 : 1;
            continue;
        }
        /* Q(j+1) within the bound of [10^15, 10^16 - 10): no term of the
           chain near 1 from below, the count of terms m as assumed. */
        uint64_t bound = (uint64_t)j + 4;
        if (i == P10U[15] || i > P10U[16] - 11) {
            FALLBACK(large_decade_edge);
            return false;
        }
        uint32_t b8, a8 = div1e8(i + 5, &b8);
        uint64_t u = b8 % 10, o = (uint64_t)a8 * 10000000 + b8 / 10;
        uint64_t above = (u << fb) + fr; /* Y + 5 - 10 o, in units */
        if (above < bound || above + bound >= 10ull << fb) {
            FALLBACK(large_digit_bound);
            return false;
        }
        put_digits(out, o, DIGITS);
        out->e = j + 15;
        return true;
    }
    return false; /* never: the second try finds the decade */
}

/*
 * |x| < 10^-20 or so (t: |x| lies in [2^(t-1), 2^t)): the chain multiplies
 * by ten j times; Y = |x| x 10^(j+15), one rounded product by the table's
 * power put right by its residue, stands for 10^15 times the chain's
 * product W, and X = Y + 10^15 x BIAS + 0.5 for the fifteen digits.  The
 * chain's products are within (j - 4) x 2^-64 of exact; the product, the
 * correction and the sum round once each.  (Without the residue the
 * table's power adds (j - 12) x 2^-64, and the chain ran twice as often.)
 */
static bool digits_of_tiny(ext d, int t, Digits *out)
{
    int j = (-t * 78913) >> 18, fb = 0;
    uint64_t o = 0, fr = 0;
    for (int tries = 0;; tries++) { /* X in [10^14 + 0.5, 10^15 - 1.5) */
        if (j < 20 || j + 15 > POW10_LAST || tries == 3) {
            FALLBACK(tiny_beyond_table);
            return false;
        }
        ext y = d * POW10.p[j + 15];
        ExtFields x = fields_of((y + y * POW10.residue[j + 15]) + K15);
        fb = 16383 + 63 - x.exp;  /* fraction bits */
        if (fb < 14 || fb > 17) { /* beyond [2^46, 2^50) */
            j += fb > 17 ? 1 : -1;
            continue;
        }
        o = x.signif >> fb;
        fr = x.signif & ((1ull << fb) - 1);
        if (o < P10U[14] || (o == P10U[14] && fr < 1ull << (fb - 1)))
            j++;
        else if (o >= P10U[15] - 2 && (o > P10U[15] - 2 || fr >= 1ull << (fb - 1)))
            j--;
        else
            break;
    }
    /* 10^15 x 2^-64 in units of 2^-fb, rounded up, per inexact step; half
       a unit each for the product and the sum. */
    uint64_t unit = (P10U[15] >> (64 - fb)) + 1;
    uint64_t b = ((uint64_t)j + 8) * unit + 3;
    uint64_t half = 1ull << (fb - 1), one = 1ull << fb;
    if (o == P10U[14] && fr < half + b) {
        FALLBACK(tiny_low_edge);
        return false;
    }
    if (o == P10U[15] - 2 && fr + b >= half) {
        FALLBACK(tiny_high_edge);
        return false;
    }
    if (fr < b || fr + b >= one) {
        FALLBACK(tiny_digit_bound);
        return false;
    }
    put_digits(out, o, DIGITS);
    out->e = -j - 1;
    return true;
}

/* The x87 work: a bounded path, or the chain.  Its arithmetic raises the
   inexact flag alone: divisions and products by ten and by powers of ten
   stay far inside the extended range, every comparison has ordered
   operands, every whole number stored is small, and a subnormal is loaded
   from its extended form. */
struct DigitJob {
    f64 a;
    Digits *g;
};

static void digit_job(void *arg)
{
    DigitJob *j = (DigitJob *)arg;
    FpuScope fpu(FPU_EXTENDED, FPU_INEXACT);
    f64 a = j->a;
    fpu_in(a);
    int be = (int)(a >> 52);
    ext d = ext_of_double(a);
    bool done = false;
    if (be >= 1023 + 64)
        done = digits_of_large(d, be, j->g);
    else if (a != 0 && a <= 0x3FEFFFFFFFFFFFFEull) /* d <= 1 - 2^-52 */
        done = digits_of_tiny(d, fields_of(d).exp - 16383 + 1, j->g);
    if (!done)
        digits_of_chain(a, j->g);
    fpu_out(*j->g);
}

/* ---------------------------------------------------------------------- */
/* Layout                                                                  */
/* ---------------------------------------------------------------------- */

static inline size_t write_text(f64 x, char out[CHAINE_MAX], X87Stack st)
{
    f64 a = x & ~F64_SIGN;
    Digits g;

    /* Not-a-number and the infinities: " Nan", "+Inf", "-Inf" after 18
       blanks. */
    if (a >= F64_INF) {
        const char *w = a > F64_INF ? " Nan" : x >> 63 ? "-Inf" : "+Inf";
        __builtin_memset(out, ' ', FIELD - 4);
        __builtin_memcpy(out + FIELD - 4, w, 5);
        return FIELD;
    }

    if (!digits_fast(a, &g)) {
        DigitJob job = {a, &g};
        x87_run_on(st, digit_job, &job);
    }

    /* Sign (a blank for a positive value), first digit, point, the others
       (copied 15 at once, the exponent then goes over what is past them),
       "E", the exponent's sign and three digits (no double needs a fourth);
       a fourteen-digit text gets one more blank in front. */
    char *t = out;
    if (g.n < DIGITS)
        *t++ = ' ';
    *t++ = x >> 63 ? '-' : ' ';
    *t++ = g.d[0];
    *t++ = '.';
    __builtin_memcpy(t, g.d + 1, 15);
    t += g.n - 1;
    unsigned u = g.e < 0 ? (unsigned)-g.e : (unsigned)g.e;
    t[0] = 'E';
    t[1] = g.e < 0 ? '-' : '+';
    t[2] = (char)('0' + u / 100);
    __builtin_memcpy(t + 3, PAIRS + 2 * (u % 100), 2);
    t[5] = 0;
    return (size_t)(t + 5 - out);
}

size_t CHAINEDENOMBRE(f64 x, char out[CHAINE_MAX]) { return write_text(x, out, STACK_CHECKED); }
size_t CHAINEDENOMBRE_X87(f64 x, char out[CHAINE_MAX]) { return write_text(x, out, STACK_FREE); }
