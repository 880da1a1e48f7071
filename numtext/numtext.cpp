/*
 * Number texts, both ways, as the device computes them.
 *
 * Writing: the digits of |x| come from a chain of divisions by ten for the
 * integer part and of multiplications by ten for the fraction, all in x87
 * extended precision, with the device's bias added before the rounding
 * increment.  The digit string carries a guard digit in front, which only a
 * carry can make nonzero; the count of digits can then move off fifteen
 * (fourteen or sixteen), and the text keeps whatever length results.
 *
 * Reading: digits accumulate in an extended value, a fraction divides by
 * the power of ten it had, an exponent multiplies or divides by a power of
 * ten made by repeated multiplication; the extended result is then rounded
 * to a double, so it is rounded twice.
 *
 * Every rounded operation is one x87 operation in 64-bit precision, to
 * nearest, inside an FpuScope run by x87_run(); whatever the host's control
 * word is and whatever it left on the x87 stack, the texts and values are
 * the same.  No C library, no state, no allocation.
 */
#include "numtext.h"

#include "fpuscope.h"
#include "ieee.h"
#include "x87stack.h"

typedef long double ext;    /* x87 extended: 64-bit significand, 15-bit exponent */

enum {
    DIGITS = 15,            /* significant digits of a number text */
    FIELD = 22,             /* shorter texts are right-aligned in this */
    TEXT_MAX = 255,         /* longer texts read as 0.0 */
    POW_STAGE = 4930,       /* largest power of ten applied in one stage */
    EXP_CAP = 9863,         /* see read_exponent() */
    TERMS_MAX = 309,        /* terms of the division chain of the largest double */
    SCALE_MAX = 323         /* tens that bring the least subnormal to 0.494 */
};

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

/* The device's constants, to the bit. */
#define BIAS             ext_of(0x3FCB, 0x800000000C4D485Bull)  /* 2.2204460493E-16 */
#define TENTH            ext_of(0x3FFB, 0xCCCCCCCCCCCCCCCDull)  /* 0.1 */
#define ONE_MINUS_BIAS   ext_of(0x3FFE, 0xFFFFFFFFFFFFF000ull)  /* 1 - BIAS = 1 - 2^-52 */
#define TENTH_MINUS_BIAS ext_of(0x3FFB, 0xCCCCCCCCCCCC4CCDull)  /* TENTH - BIAS */

#define TWO63 9223372036854775808.0L    /* from here on every extended value is whole */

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
static inline ext trunc_ext(ext v)
{
    return v < 0 ? -whole(-v) : whole(v);
}

/* A whole extended value of small magnitude as an int.  FISTP rounds by the
   control word, which cannot change a whole number. */
static inline int int_of(ext g)
{
    int i;
    __asm__("fistpl %0" : "=m"(i) : "t"(g) : "st");
    return i;
}

/* 10^n by n multiplications of 1 by ten, each rounded: the device's powers
   of ten, rounding included.  The first eighteen products are whole numbers
   below 10^18, exact in any arithmetic: they are made as two 32-bit factors
   of at most 10^9 and one exact product, which is quicker; the rest, where
   rounding comes to count, one extended multiplication each. */
static ext pow10_ext(int n)
{
    int32_t a = 1, b = 1;
    for (; n > 0 && a < 1000000000; n--)
        a *= 10;
    for (; n > 0 && b < 1000000000; n--)
        b *= 10;
    ext p = b == 1 ? (ext)a : (ext)a * (ext)b;
    while (n-- > 0)
        p = p * 10;
    return p;
}

/* ---------------------------------------------------------------------- */
/* Number to text                                                          */
/* ---------------------------------------------------------------------- */

/*
 * d (0 <= d < 1) as f / 2^61, when it is a whole multiple of 2^-61.  Then
 * 10 d = 5 f / 2^60 with 5 f below 2^64: the product fits the 64-bit
 * significand, is exact, and so is every later one.
 */
static inline int fixed_point(ext d, uint64_t *f)
{
    unsigned char b[sizeof(ext)];
    uint64_t m;
    uint16_t se;
    __builtin_memcpy(b, &d, sizeof b);
    __builtin_memcpy(&m, b, 8);
    __builtin_memcpy(&se, b + 8, 2);
    int k = 16385 - se;        /* d = m / 2^(63 + 16383 - se) = (m >> k) / 2^61 */
    if (m == 0) {
        *f = 0;
        return 1;
    }
    if (k >= 64 || (m & ((1ull << k) - 1)))
        return 0;
    *f = m >> k;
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
 * The digit string of |x| (bits a, finite, sign clear): s[0] is the guard
 * digit, the digits follow.  Returns the count of characters in s, guard
 * included, and sets *ep to the decimal exponent of the digit after the
 * guard.  Runs inside an FpuScope.
 */
static int digit_string(uint64_t a, char *s, int *ep)
{
    ext ring[16];       /* the last sixteen terms of the division chain */
    double xd;
    ext d, q;
    int m = 0, p = DIGITS, e = 0, n = 0;

    __builtin_memcpy(&xd, &a, 8);
    d = xd;             /* widening is exact */
    s[n++] = '0';       /* the guard digit */

    /* Integer part: Q(1) = D, Q(k+1) = Q(k) / 10, up to the first term that
       is not above ONE_MINUS_BIAS; m terms come before it, Q(k) is kept at
       ring[k % 16].  No double has more than TERMS_MAX of them. */
    for (q = d; q > ONE_MINUS_BIAS && m < TERMS_MAX; q = q / 10)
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
        ext h = 0.5L / pow10_ext(p);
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

/*
 * Blanks in front of a text shorter than the field, until it fills 22
 * characters; a number text is 21 characters at the shortest.  The text
 * moves by rotation, one place per blank, terminator included.
 */
static size_t right_align(char *out, size_t len)
{
    for (; len < FIELD; len++) {
        char c = ' ', t;
        for (size_t i = 0; i <= len; i++) {
            t = out[i];
            out[i] = c;
            c = t;
        }
        out[len + 1] = c;
    }
    return len;
}

/* The digit string, computed in the device's arithmetic: every result is
   in memory before the host's control word returns. */
struct DigitJob {
    uint64_t a;
    char *s;
    int n, e;
};

static void digit_job(void *arg)
{
    DigitJob *j = (DigitJob *)arg;
    FpuScope fpu(FPU_EXTENDED);
    uint64_t a = j->a;
    int e, n;
    fpu_in(a);
    n = digit_string(a, j->s, &e);
    fpu_out(n);
    fpu_out(e);
    j->n = n;
    j->e = e;
}

/* The x87 work through x87_run(), or straight, for a caller already inside
   it (STACK_FREE). */
enum X87Stack { STACK_CHECKED, STACK_FREE };

static inline void run_x87(X87Stack st, void (*work)(void *), void *arg)
{
    if (st == STACK_FREE)
        work(arg);
    else
        x87_run(work, arg);
}

static inline size_t chaine_de_nombre(uint64_t x, char out[CHAINE_MAX], X87Stack st)
{
    uint64_t a = x & ~F64_SIGN;
    char *s = out + 1, *t;      /* the digit string goes after the sign */
    unsigned u;
    int n, e;

    /* Not-a-number and the infinities: " Nan", "+Inf", "-Inf" after 18
       blanks. */
    if (a >= F64_INF) {
        const char *w = a > F64_INF ? " Nan" : x >> 63 ? "-Inf" : "+Inf";
        for (int i = 0; i < FIELD - 4; i++)
            out[i] = ' ';
        __builtin_memcpy(out + FIELD - 4, w, 5);
        return FIELD;
    }

    DigitJob job = {a, s, 0, 0};
    run_x87(st, digit_job, &job);
    n = job.n;
    e = job.e;

    /* First significant digit, point, the others.  An unused guard digit is
       dropped; one that a carry reached leads, a power of ten higher. */
    if (s[0] == '0') {
        out[1] = out[2];
        out[2] = '.';
        t = out + 1 + n;
    } else {
        char c = '.', d;
        for (int i = 2; i <= n + 1; i++) {  /* the point in, the digits one on */
            d = out[i];
            out[i] = c;
            c = d;
        }
        t = out + 2 + n;
        e++;
    }
    out[0] = x >> 63 ? '-' : ' ';

    /* Exponent: sign, then three digits (no double needs a fourth). */
    *t++ = 'E';
    *t++ = e < 0 ? '-' : '+';
    u = e < 0 ? (unsigned)-e : (unsigned)e;
    t[0] = (char)('0' + u / 100);
    t[1] = (char)('0' + u / 10 % 10);
    t[2] = (char)('0' + u % 10);
    t[3] = 0;
    return right_align(out, (size_t)(t + 3 - out));
}

/* ---------------------------------------------------------------------- */
/* Text to number                                                          */
/* ---------------------------------------------------------------------- */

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

/*
 * The n digits from d on (a point among them is passed over) go into acc:
 * for each, acc := acc * 10 + the digit, each step rounded.  While acc stays
 * below 2^64 (its first nineteen digits) every step is exact, and so is
 * acc * 10^k + c for a chunk c of k of them: the chunks, of nine digits at
 * most, are gathered in 32-bit integers, with 10^k beside them.  Past
 * nineteen digits rounding counts, and each digit takes its own two steps.
 */
static ext take_digits(const char *d, int n)
{
    ext acc = 0;
    int done = 0;
    while (done < n && done < 19) {
        int k = n - done < 9 ? n - done : 9;
        if (k > 19 - done)
            k = 19 - done;
        int32_t c = 0, m = 1;
        for (int i = 0; i < k; d++) {
            if (*d == '.')
                continue;
            c = c * 10 + (*d - '0');
            m *= 10;
            i++;
        }
        acc = done ? acc * (ext)m + (ext)c : (ext)c;
        done += k;
    }
    for (; done < n; d++) {
        if (*d == '.')
            continue;
        acc = acc * 10 + (ext)(*d - '0');
        done++;
    }
    return acc;
}

/* acc times or divided by 10^exp; large exponents in two stages. */
static ext scale(ext acc, int exp, int down)
{
    if (exp > POW_STAGE) {
        ext pw = pow10_ext(POW_STAGE);
        acc = down ? acc / pw : acc * pw;
        exp -= POW_STAGE;
    }
    ext pw = pow10_ext(exp);
    return down ? acc / pw : acc * pw;
}

/* The value of a text whose form has been checked: the digits, divided by
   the power of ten of the fraction, times or divided by that of the
   exponent; rounded to a double in memory before the host's control word
   returns. */
struct ValueJob {
    const char *digits;
    int ndigits, nfrac, neg, exp, down;
    uint64_t r;
};

static void value_job(void *arg)
{
    ValueJob *j = (ValueJob *)arg;
    FpuScope fpu(FPU_EXTENDED);
    ext acc = take_digits(j->digits, j->ndigits);
    if (j->nfrac >= 0)
        acc = acc / pow10_ext(j->nfrac);

    /* A zero mantissa is zero of the text's sign whatever the exponent (no
       0 x inf); beyond the range, the infinity or zero of the sign. */
    if (acc == 0) {
        j->r = j->neg ? F64_SIGN : 0;
        return;
    }
    if (j->neg)
        acc = -acc;
    if (j->exp != 0)
        acc = scale(acc, j->exp, j->down);

    double r = (double)acc;     /* to nearest, subnormals and signed zero included */
    fpu_out(r);
    __builtin_memcpy(&j->r, &r, 8);
}

static inline uint64_t nombre_de_chaine(const char *ch, size_t len, X87Stack st)
{
    const char *p = ch, *end = ch + len, *digits, *frac;
    int neg = 0, exp = 0, down = 0, nint, nfrac = -1;

    /* The form first: no arithmetic for a text that is not a number. */
    if (len > TEXT_MAX)
        return 0;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    if (p < end && (*p == '+' || *p == '-'))
        neg = *p++ == '-';
    for (digits = p; p < end && is_digit(*p); p++)
        ;
    nint = (int)(p - digits);
    if (p < end && *p == '.') {
        for (frac = ++p; p < end && is_digit(*p); p++)
            ;
        nfrac = (int)(p - frac);
    }
    if (nint + (nfrac > 0 ? nfrac : 0) == 0)   /* no digit at all */
        return 0;
    if (p < end && (*p == 'E' || *p == 'e')) {
        p++;
        if (p < end && (*p == '+' || *p == '-'))
            down = *p++ == '-';
        exp = read_exponent(&p, end);
        if (exp < 0)
            return 0;
    }
    if (p != end)               /* anything after the number */
        return 0;

    ValueJob job = {digits, nint + (nfrac > 0 ? nfrac : 0), nfrac, neg, exp, down, 0};
    run_x87(st, value_job, &job);
    return job.r;
}

/*
 * A host's text is read once, into a copy: whatever another thread does to
 * it meanwhile, measuring, checking and parsing all see the same bytes,
 * and no byte past the 256th is read.
 */
static inline uint64_t nombre_du_texte(const char *z, X87Stack st)
{
    char t[TEXT_MAX + 1];
    size_t n = 0;
    if (z) {
        const volatile char *v = z;
        char c;
        while (n <= TEXT_MAX && (c = v[n]) != 0)   /* a 256th byte makes it too long */
            t[n++] = c;
    }
    return nombre_de_chaine(t, n, st);
}

size_t CHAINEDENOMBRE(f64 x, char out[CHAINE_MAX]) { return chaine_de_nombre(x, out, STACK_CHECKED); }
f64 NOMBREDECHAINE(const char *ch, size_t len) { return nombre_de_chaine(ch, len, STACK_CHECKED); }
f64 NOMBREDUTEXTE(const char *z) { return nombre_du_texte(z, STACK_CHECKED); }

size_t CHAINEDENOMBRE_X87(f64 x, char out[CHAINE_MAX]) { return chaine_de_nombre(x, out, STACK_FREE); }
f64 NOMBREDUTEXTE_X87(const char *z) { return nombre_du_texte(z, STACK_FREE); }
