/*
 * Reference model of the number texts: the device's procedures, one
 * extended operation at a time, in MPFR.
 *
 * MPFR writes a value as 0.1b...b x 2^e (significand in [1/2, 1)), one
 * place off from the x87's 1.b...b x 2^(e-1).  In those terms the 80-bit
 * format keeps 64 significant bits, its largest finite value has e = 16384
 * and its smallest subnormal, 2^-16445, has e = -16444; a double keeps 53
 * bits between e = 1024 and e = -1073 (2^-1074).  Each operation rounds to
 * 64 bits in the extended exponent range, and mpfr_subnormalize then gives
 * the result the fewer bits an x87 subnormal has, without rounding twice.
 */
#include "tests/diff/model.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "fp/bits.h"

namespace model {

namespace {

constexpr mpfr_prec_t EXTENDED_BITS = 64;
constexpr mpfr_exp_t EXTENDED_EMIN = -16444, EXTENDED_EMAX = 16384;
constexpr mpfr_prec_t DOUBLE_BITS = 53;
constexpr mpfr_exp_t DOUBLE_EMIN = -1073, DOUBLE_EMAX = 1024;
constexpr int EXTENDED_BIAS = 16383;

void use_extended_range()
{
    mpfr_set_emin(EXTENDED_EMIN);
    mpfr_set_emax(EXTENDED_EMAX);
}

/* An x87 extended value.  Every arithmetic operator is one extended
   operation, rounded to nearest, ties to even; int_part and frac_part are
   exact, as on the x87. */
class Ext {
  public:
    Ext()
    {
        mpfr_init2(v_, EXTENDED_BITS);
        mpfr_set_zero(v_, +1);
    }
    Ext(const Ext &o)
    {
        mpfr_init2(v_, EXTENDED_BITS);
        mpfr_set(v_, o.v_, MPFR_RNDN);
    }
    Ext &operator=(const Ext &o)
    {
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~Ext() { mpfr_clear(v_); }

    /* A whole number below 2^64, exactly. */
    static Ext whole(uint64_t n)
    {
        Ext r;
        exact(mpfr_set_uj(r.v_, n, MPFR_RNDN));
        return r;
    }

    /* A double widened, exactly. */
    static Ext widened(double d)
    {
        Ext r;
        exact(mpfr_set_d(r.v_, d, MPFR_RNDN));
        return r;
    }

    /* The normal value with these 80-bit fields:
       significand x 2^(exponent_field - 16383 - 63). */
    static Ext encoded(unsigned exponent_field, uint64_t significand)
    {
        assert(significand >> 63);
        Ext r;
        exact(mpfr_set_uj_2exp(r.v_, significand, (intmax_t)exponent_field - EXTENDED_BIAS - 63,
                               MPFR_RNDN));
        return r;
    }

    /* The 80-bit fields of a normal value. */
    Encoding encoding() const
    {
        assert(mpfr_regular_p(v_));
        const mpfr_exp_t e = mpfr_get_exp(v_);
        Ext s;
        exact(mpfr_mul_2si(s.v_, v_, EXTENDED_BITS - e, MPFR_RNDN));
        mpfr_abs(s.v_, s.v_, MPFR_RNDN);
        return {(unsigned)(e - 1 + EXTENDED_BIAS), (uint64_t)mpfr_get_uj(s.v_, MPFR_RNDN)};
    }

    friend Ext operator+(const Ext &a, const Ext &b) { return rounded(mpfr_add, a, b); }
    friend Ext operator-(const Ext &a, const Ext &b) { return rounded(mpfr_sub, a, b); }
    friend Ext operator*(const Ext &a, const Ext &b) { return rounded(mpfr_mul, a, b); }
    friend Ext operator/(const Ext &a, const Ext &b) { return rounded(mpfr_div, a, b); }
    friend Ext operator-(const Ext &a)
    {
        Ext r;
        mpfr_neg(r.v_, a.v_, MPFR_RNDN);
        return r;
    }
    friend Ext abs(const Ext &a)
    {
        Ext r;
        mpfr_abs(r.v_, a.v_, MPFR_RNDN);
        return r;
    }

    /* int(v): the fraction discarded, toward zero. */
    friend Ext int_part(const Ext &a)
    {
        Ext r;
        mpfr_trunc(r.v_, a.v_); /* exact: a has no more than 64 bits */
        return r;
    }

    /* frac(v) = v - int(v). */
    friend Ext frac_part(const Ext &a)
    {
        Ext r;
        exact(mpfr_frac(r.v_, a.v_, MPFR_RNDN));
        return r;
    }

    /* trunc(v), the whole number int(v), for a digit-sized v. */
    long whole_number() const
    {
        assert(mpfr_cmp_si(v_, -1000) > 0 && mpfr_cmp_si(v_, 1000) < 0);
        return mpfr_get_si(v_, MPFR_RNDZ);
    }

    friend bool operator<(const Ext &a, const Ext &b) { return mpfr_less_p(a.v_, b.v_); }
    friend bool operator>(const Ext &a, const Ext &b) { return mpfr_greater_p(a.v_, b.v_); }
    friend bool operator>=(const Ext &a, const Ext &b) { return mpfr_greaterequal_p(a.v_, b.v_); }
    bool is_zero() const { return mpfr_zero_p(v_); }
    bool is_inf() const { return mpfr_inf_p(v_); }

    /* The value rounded once to the nearest double, ties to even, as the
       x87 stores it: 53 bits in the double's exponent range, subnormal
       where the double is, zero with its sign below that. */
    double to_double() const
    {
        mpfr_t d;
        mpfr_init2(d, DOUBLE_BITS);
        int t = mpfr_set(d, v_, MPFR_RNDN); /* 53 bits, extended range */
        mpfr_set_emin(DOUBLE_EMIN);
        mpfr_set_emax(DOUBLE_EMAX);
        t = mpfr_check_range(d, t, MPFR_RNDN);     /* overflow, underflow */
        mpfr_subnormalize(d, t, MPFR_RNDN);        /* fewer bits below 2^-1022 */
        const double r = mpfr_get_d(d, MPFR_RNDN); /* exact now */
        use_extended_range();
        mpfr_clear(d);
        return r;
    }

  private:
    typedef int Operation(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

    static Ext rounded(Operation *op, const Ext &a, const Ext &b)
    {
        Ext r;
        const int t = op(r.v_, a.v_, b.v_, MPFR_RNDN);
        mpfr_subnormalize(r.v_, t, MPFR_RNDN);
        return r;
    }

    static void exact(int ternary)
    {
        assert(ternary == 0);
        (void)ternary;
    }

    mpfr_t v_;
};

/* The constants are built from their fields, as the device holds them; the
   two differences are formed by one extended subtraction each. */
struct Constants {
    Ext ZERO, HALF, ONE, FIVE, TEN;
    Ext BIAS = Ext::encoded(0x3FCB, 0x800000000C4D485Bull);
    Ext TENTH = Ext::encoded(0x3FFB, 0xCCCCCCCCCCCCCCCDull);
    Ext ONE_MINUS_BIAS, TENTH_MINUS_BIAS;

    Constants()
        : HALF(Ext::encoded(0x3FFE, 0x8000000000000000ull)), ONE(Ext::whole(1)),
          FIVE(Ext::whole(5)), TEN(Ext::whole(10))
    {
        ONE_MINUS_BIAS = ONE - BIAS;
        TENTH_MINUS_BIAS = TENTH - BIAS;
    }
};

const Constants &k()
{
    use_extended_range();
    static const Constants constants;
    return constants;
}

/* 10^n, formed by multiplying 1 by 10, n times; each product is kept, so
   that a later power goes on from the last one formed. */
Ext power_of_ten(unsigned long n)
{
    static std::vector<Ext> powers = {k().ONE};
    while (powers.size() <= n)
        powers.push_back(powers.back() * k().TEN);
    return powers[n];
}

/* Adds one to the digit at position i of S; a 9 becomes 0 and passes the
   increment on to position i - 1. */
void increment(std::string &S, size_t i)
{
    for (;; i--) {
        if (S[i] != '9') {
            S[i]++;
            return;
        }
        S[i] = '0';
        assert(i > 0); /* the guard digit never carries */
    }
}

/* Appends the digit G to S; a G of 10 or more appends G - 10 and increments
   the position before it. */
void append(std::string &S, long G)
{
    assert(G >= 0 && G <= 19);
    if (G > 9) {
        S.push_back((char)('0' + (G - 10)));
        increment(S, S.size() - 2);
    } else {
        S.push_back((char)('0' + G));
    }
}

/* The number text of a finite double, without its blanks in front. */
std::string finite_number_text(uint64_t x)
{
    const Constants &c = k();

    /* Sign and magnitude; fifteen digits to come; the guard digit. */
    const bool NEG = x >> 63;
    Ext D = abs(Ext::widened(double_of(x)));
    int P = 15;
    int E = 0;
    std::string S = "0";

    /* The division chain of the integer part: Q[k - 1] holds Q(k). */
    std::vector<Ext> Q = {D};
    while (Q.back() > c.ONE_MINUS_BIAS)
        Q.push_back(Q.back() / c.TEN);
    const int m = (int)Q.size() - 1;
    auto q = [&](int k) -> const Ext & { return Q[k - 1]; };

    /* The integer digits, from the smallest term back; past fifteen, the
       next term rounds the last digit and the fraction gives none. */
    if (m >= 1) {
        E = m - 1;
        Ext PREV = c.ZERO;
        for (int k = m; k >= 1 && P > 0; k--) {
            append(S, (q(k) - PREV).whole_number());
            PREV = int_part(q(k)) * c.TEN;
            P--;
        }
        if (m > 15) {
            if (int_part((q(m - 15) - PREV) + c.BIAS) >= c.FIVE)
                increment(S, S.size() - 1);
            P = -1;
        }
    }

    /* What the integer digits leave. */
    if (D > c.ONE_MINUS_BIAS)
        D = frac_part(D);

    /* A value below one, brought up by tens. */
    if (m == 0 && !D.is_zero()) {
        while (D < c.TENTH_MINUS_BIAS) {
            D = D * c.TEN;
            E--;
        }
        E--;
    }

    if (P >= 0) {
        /* The rounding: BIAS, then half a unit of the last digit. */
        const Ext H = c.HALF / power_of_ten(P);
        if (!D.is_zero())
            D = D + c.BIAS;
        if (D >= H)
            D = D + H;

        /* A fraction that reaches one carries into the digits written. */
        if (D >= c.ONE) {
            increment(S, S.size() - 1);
            D = frac_part(D);
            P--;
            if (P == 0)
                S.push_back('0');
        }

        /* The fraction's digits. */
        for (int i = 0; i < P; i++) {
            D = frac_part(D) * c.TEN;
            append(S, D.whole_number());
        }
    }

    /* The guard digit dropped, or kept a power of ten higher; the layout. */
    if (S[0] == '0')
        S.erase(0, 1);
    else
        E++;
    const int magnitude = E < 0 ? -E : E;
    std::string text;
    text += NEG ? '-' : ' ';
    text += S[0];
    text += '.';
    text += S.substr(1);
    text += 'E';
    text += E < 0 ? '-' : '+';
    text += (char)('0' + magnitude / 100);
    text += (char)('0' + magnitude / 10 % 10);
    text += (char)('0' + magnitude % 10);
    return text;
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}   // namespace

std::string number_text(uint64_t x)
{
    const bool all_ones = (x >> 52 & 0x7FF) == 0x7FF;
    const bool fraction = x & 0xFFFFFFFFFFFFFull;
    std::string text;

    /* Not a number and the infinities. */
    if (all_ones && fraction)
        text = "Nan";
    else if (all_ones)
        text = x >> 63 ? "-Inf" : "+Inf";
    else
        text = finite_number_text(x);

    /* Blanks in front, up to 22 characters. */
    if (text.size() < 22)
        text.insert(0, 22 - text.size(), ' ');
    return text;
}

Reading read_text(const char *ch, size_t len)
{
    const Constants &c = k();
    const Reading ZERO_RESULT = {0, true};
    size_t i = 0; /* the current position */
    auto follows = [&](char x) { return i < len && ch[i] == x; };
    auto digit_follows = [&] { return i < len && is_digit(ch[i]); };

    /* Too long. */
    if (len > 255)
        return ZERO_RESULT;

    /* Blanks and tabs in front. */
    while (follows(' ') || follows('\t'))
        i++;

    /* The sign. */
    bool negative = false;
    if (follows('+')) {
        i++;
    } else if (follows('-')) {
        i++;
        negative = true;
    }

    /* The integer digits. */
    Ext ACC = c.ZERO;
    bool any_digit = false;
    for (; digit_follows(); i++) {
        ACC = ACC * c.TEN + Ext::whole(ch[i] - '0');
        any_digit = true;
    }

    /* The fraction's digits, divided by their power of ten. */
    if (follows('.')) {
        i++;
        Ext DIV = c.ONE;
        for (; digit_follows(); i++) {
            ACC = ACC * c.TEN + Ext::whole(ch[i] - '0');
            DIV = DIV * c.TEN;
            any_digit = true;
        }
        ACC = ACC / DIV;
    }

    /* No digit at all. */
    if (!any_digit)
        return ZERO_RESULT;

    /* The exponent; EXP stops growing past 9862, where the result is left
       open. */
    unsigned long EXP = 0;
    bool negative_exponent = false;
    if (follows('E') || follows('e')) {
        i++;
        if (follows('+')) {
            i++;
        } else if (follows('-')) {
            i++;
            negative_exponent = true;
        }
        if (!digit_follows())
            return ZERO_RESULT;
        for (; digit_follows(); i++)
            if (EXP <= 9862)
                EXP = EXP * 10 + (unsigned long)(ch[i] - '0');
    }

    /* Anything after the number, taken before the sign and the power: the
       result is 0.0 whatever they would make of it, even for an exponent
       out of range. */
    if (i < len)
        return ZERO_RESULT;
    if (EXP > 9862)
        return {0, false};

    /* The sign, so that "-0" is negative zero. */
    if (negative)
        ACC = -ACC;

    /* The power of ten of the exponent, in two stages beyond 4930. */
    auto apply = [&](unsigned long n) {
        const Ext POW = power_of_ten(n);
        ACC = negative_exponent ? ACC / POW : ACC * POW;
    };
    if (EXP > 4930) {
        apply(4930);
        apply(EXP - 4930);
    } else {
        apply(EXP);
    }

    /* Rounded to a double. */
    if (ACC.is_inf())
        return {0, false};
    const uint64_t result = bits_of(ACC.to_double());
    if ((result & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull)
        return {0, false}; /* beyond the range of a double */
    return {result, true};
}

Reading read_host_text(const char *z)
{
    if (!z)
        return read_text("", 0);
    size_t n = 0;
    while (n < 256 && z[n] != 0)
        n++;
    if (n == 256)
        return {0, true}; /* longer than 255 characters */
    return read_text(z, n);
}

Encoding encoding_of(Constant which)
{
    const Constants &c = k();
    switch (which) {
    case Constant::BIAS: return c.BIAS.encoding();
    case Constant::TENTH: return c.TENTH.encoding();
    case Constant::ONE_MINUS_BIAS: return c.ONE_MINUS_BIAS.encoding();
    case Constant::TENTH_MINUS_BIAS: return c.TENTH_MINUS_BIAS.encoding();
    }
    return {0, 0};
}

}   // namespace model
