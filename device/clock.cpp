/*
 * Clock readings.  The three values share one definition: the reading's
 * time becomes a fraction of the day (FRACTIONDEHEURE), and the second
 * counts are split back out of it (HEUREDEFRACTION).  The split rounds the
 * product fraction x 86,400,000 to the nearest integer, which gives back
 * the exact millisecond of the day for every reading; truncating would lose
 * one millisecond for about one reading in sixteen.
 *
 * Since the split gives back the reading's own fields for every millisecond
 * of the day (the unit tests try all of them), the second counts are taken
 * from the fields, and a field out of range gives the split of 0.0, that is
 * midnight.  Only the date-time value needs arithmetic: one division and
 * one sum rounded to doubles, made exactly so in integers (see
 * fraction_de(); date_vite() makes both roundings at once where the first
 * cannot change the second), which no host setting can touch.  The split,
 * which the entry points do not use, is double arithmetic inside an FPU
 * scope, run by x87_run().  Nothing is kept between calls: any thread may
 * read the clock at any time.
 */
#include "device/clock.h"

#include "fp/bits.h"
#include "fp/fpuscope.h"
#include "fp/ieee.h"
#include "fp/move8.h"
#include "fp/x87stack.h"

#if defined(_WIN32)
#include <windows.h>
static inline HorlogeLecture lecture_systeme(void)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return HorlogeLecture{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                          st.wMinute, st.wSecond, st.wMilliseconds};
}
#else
#include <sys/time.h>
#include <time.h>
static inline HorlogeLecture lecture_systeme(void)
{
    struct timeval tv;
    struct tm tm;
    gettimeofday(&tv, nullptr);
    time_t s = tv.tv_sec;
    localtime_r(&s, &tm);
    return HorlogeLecture{(uint16_t)(tm.tm_year + 1900), (uint16_t)(tm.tm_mon + 1),
                          (uint16_t)tm.tm_mday,          (uint16_t)tm.tm_hour,
                          (uint16_t)tm.tm_min,           (uint16_t)tm.tm_sec,
                          (uint16_t)(tv.tv_usec / 1000)};
}
#endif

static HorlogeSource source = lecture_systeme;

void horloge_source(HorlogeSource src) { source = src ? src : lecture_systeme; }

/* The platform's clock called straight, and a test's through the pointer. */
static inline __attribute__((always_inline)) HorlogeLecture lire(void)
{
    return __builtin_expect(source == lecture_systeme, 1) ? lecture_systeme() : source();
}

HorlogeLecture HORLOGELOCALE(void) { return lire(); }

static const uint16_t jours_du_mois[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

static bool bissextile(uint32_t a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

/* Days from 1 March to the first of each month, in years that begin on
   1 March, so that the leap day ends the year: (153 m + 2) / 5. */
static const uint16_t jours_avant[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

static inline int32_t jour_de_date(uint32_t annee, uint32_t mois, uint32_t jour)
{
    if (annee - 1 > 9998 || mois - 1 > 11 || jour < 1)
        return 0;
    uint32_t longueur = jours_du_mois[mois - 1] + (mois == 2 && bissextile(annee));
    if (jour > longueur)
        return 0;
    uint32_t m, y;
    if (mois > 2) {
        m = mois - 3u;
        y = annee;
    } else {
        m = mois + 9u;
        y = annee - 1u;
    }
    uint32_t c = y / 100;
    uint32_t n = 365 * y + y / 4 - c + c / 4 + jours_avant[m] + jour;
    return (int32_t)(n - 693900u);
}

int32_t JOURDEDATE(uint16_t annee, uint16_t mois, uint16_t jour)
{
    return jour_de_date(annee, mois, jour);
}

static const uint32_t MS_JOUR = 86400000, MS_HEURE = 3600000, MS_MINUTE = 60000, MS_SECONDE = 1000;

/* A time of day that has a fraction; any other splits as midnight. */
static bool heure_valide(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return h <= 23 && m <= 59 && s <= 59 && ms <= 999;
}

/* The milliseconds elapsed since midnight, of a valid time of day. */
static uint32_t millisecondes(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return h * MS_HEURE + m * MS_MINUTE + s * MS_SECONDE + ms;
}

/*
 * The time-of-day fraction t / 86,400,000 and the date-time value d + x
 * are each one division or sum "in double precision, rounded to a
 * double": made here in integers, they are those very doubles, correctly
 * rounded, and need neither the x87 nor its control word.
 *
 * x = t / 86,400,000 for 0 < t < 86,400,000 is X x 2^(e - 52), with X the
 * 53-bit significand.  With tn = t moved up to [2^26, 2^27) and c = 1 when
 * tn < 86,400,000 (else 0), X is tn x 2^(52 + c) / 86,400,000 rounded, and
 * 86,400,000 = 2^10 x 84,375: X = round(tn x 2^(42 + c) / 84,375).  The
 * quotient Q = floor(tn x 2^s / 84,375) is the top of tn x ceil(2^(64 + s)
 * / 84,375) (the excess, below tn / 2^64, cannot reach the next whole
 * number: a remainder is a whole number of 84,375ths); the remainder is
 * what tn x 2^s less Q x 84,375 leaves, which its low 32 bits tell, as
 * those of tn x 2^s are zero.  84,375 is odd: no quotient is a tie.
 */
struct Fraction {
    uint64_t X; /* 2^52 <= X < 2^53 */
    int e;      /* x = X x 2^(e - 52), -27 <= e <= -1 */
};

static constexpr uint32_t DIVISEUR = 84375; /* 86,400,000 / 2^10 */

/* ceil(2^k / 84,375), 64 < k < 128, in two halves: long division by bits. */
struct Inverse {
    uint64_t hi, lo;
};
static constexpr Inverse inverse(int k)
{
    uint64_t hi = 0, lo = 0, r = 0;
    for (int i = 127; i >= 0; i--) {
        r = r * 2 + (i == k);
        uint64_t bit = r >= DIVISEUR;
        r -= bit * DIVISEUR;
        hi = hi << 1 | lo >> 63;
        lo = lo << 1 | bit;
    }
    lo += r != 0;
    hi += lo == 0 && r != 0;
    return Inverse{hi, lo};
}
static constexpr Inverse INVERSES[2] = {inverse(106), inverse(107)};

static Fraction fraction_de(uint32_t t)
{
    int lt = 31 - __builtin_clz(t); /* 0 to 26 */
    uint32_t tn = t << (26 - lt);
    int c = tn < MS_JOUR;
    Inverse m = INVERSES[c];
    /* Q = tn x m.hi + the top of tn x m.lo, in 32-bit products */
    uint64_t mid = (uint64_t)tn * (uint32_t)(m.lo >> 32) + (((uint64_t)tn * (uint32_t)m.lo) >> 32);
    uint64_t q = (uint64_t)tn * (uint32_t)m.hi + (mid >> 32);
    uint32_t r = 0u - (uint32_t)q * DIVISEUR; /* below 84,375 */
    uint64_t X = q + (2 * r > DIVISEUR);
    int e = lt - 26 - c;
    if (X >> 53) { /* rounded up to 2^53 */
        X >>= 1;
        e++;
    }
    return Fraction{X, e};
}

/* The milliseconds of a time of day, 0 for a time out of range (whose
   fraction is 0.0). */
static uint32_t ms_du_jour(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return heure_valide(h, m, s, ms) ? millisecondes(h, m, s, ms) : 0;
}

static f64 bits_of_fraction(Fraction x) { return (uint64_t)(1023 + x.e) << 52 | (x.X & F64_FRAC); }

/* The time-of-day fraction of t milliseconds, as double bits. */
static f64 fraction_bits(uint32_t t) { return t ? bits_of_fraction(fraction_de(t)) : 0; }

/*
 * The sum |d| + x in one rounding, for 2^11 <= |d| < 2^22 (days after
 * August 1905 or before April 1894).  In units of |d|'s last place,
 * 2^(l - 52), x is F = t x 2^(42 - l) / 84,375, of whole part Q and
 * fraction R / 84,375.  The product P = t x ceil(2^(86 - l) / 84,375) is
 * F x 2^44 and an excess below t < 2^26.4, so its whole part above bit 44
 * is Q, and its bits 12 to 43 are a fraction f / 2^32 within 2^-17.6 of
 * R / 84,375 (the excess cannot carry into Q: R / 84,375 stays at least
 * 2^-16.4 below one).
 *
 * The double x is within 2^-(l + 2) units of F (half its own last place,
 * x < 1), so where F is farther than that from the half between two whole
 * numbers, x rounds to the same Q or Q + 1 as F does, and bit 43 of P says
 * which.  f tells it with its own error added: farther from 1/2 than
 * 2^-(l + 2) + 2^-17.  The nearer cases, about one reading in 30,000, are
 * left to the sum of the rounded fraction.  No remainder is worked out, so
 * the reading's time reaches the result in a short chain.
 */
static constexpr int L_VITE = 11;
static constexpr uint64_t vite(int l) { return inverse(86 - l).lo; }
static constexpr uint64_t QUOTIENTS_VITE[22 - L_VITE] = {vite(11), vite(12), vite(13), vite(14),
                                                         vite(15), vite(16), vite(17), vite(18),
                                                         vite(19), vite(20), vite(21)};

/* The sum's bits, or 0 where f does not decide them (no sum is 0). */
static inline __attribute__((always_inline)) f64 date_vite(uint32_t a, uint32_t t, int l,
                                                           uint32_t signe)
{
    uint64_t m = QUOTIENTS_VITE[l - L_VITE];
    uint64_t bas = (uint64_t)t * (uint32_t)m;
    uint64_t p = (uint64_t)t * (uint32_t)(m >> 32) + (bas >> 32); /* P / 2^32 */
    uint32_t f = (uint32_t)p << 20 | (uint32_t)bas >> 12;
    uint32_t marge = (1u << (30 - l)) + (1u << 15);
    if (__builtin_expect(f - (0x80000000u - marge) <= 2 * marge, 0))
        return 0;
    /* |d| x 2^(52 - l) + Q rounded, under the exponent less one (the
       significand's own top bit makes it whole) and d's sign. */
    uint32_t an = a << (31 - l);
    uint32_t haut = (an >> 11) + ((uint32_t)(1022 + l) << 20) + signe;
    return ((uint64_t)haut << 32 | an << 21) + ((p + (1u << 11)) >> 12);
}

/* d + x for d >= 0, d - x for d < 0, rounded to a double: the sum of |d|
   and x in units of |d|'s last place, rounded to nearest, ties to even,
   with d's sign.  It stays below the next power of two, as x stays more
   than 2^-27 below 1.  Out of line: present-day readings need only
   date_vite(). */
static __attribute__((noinline)) f64 date_bits(int32_t d, uint32_t t)
{
    if (t == 0)
        return f64_of_i32(d);
    uint32_t a = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    uint32_t signe = d < 0 ? 1u << 31 : 0;
    f64 v = a >= 1u << L_VITE ? date_vite(a, t, 31 - __builtin_clz(a), signe) : 0;
    if (v)
        return v;
    Fraction f = fraction_de(t);
    if (d == 0)
        return bits_of_fraction(f);
    int l = 31 - __builtin_clz(a); /* 0 to 21 */
    int sh = l - f.e;              /* 1 to 48 */
    /* |d| x 2^(52 - l) in the halves of a 64-bit significand (|d| moved up
       to bit 31, then down to bit 52 of the pair), plus the bits of X
       above the grid; the rest of X rounds. */
    uint32_t an = a << (31 - l);
    uint32_t hi = an >> 11, lo = an << 21;
    uint32_t xh = (uint32_t)(f.X >> 32), xl = (uint32_t)f.X, qh, ql, round, sticky;
    if (sh < 32) {
        qh = xh >> sh;
        ql = xl >> sh | (xh << 1 << (31 - sh));
        round = (xl >> (sh - 1)) & 1;
        sticky = xl & ((1u << (sh - 1)) - 1);
    } else {
        qh = 0;
        ql = xh >> (sh - 32);
        round = sh == 32 ? xl >> 31 : (xh >> (sh - 33)) & 1;
        sticky = sh == 32 ? xl << 1 : (xh & ((1u << (sh - 33)) - 1)) | xl;
    }
    lo += ql;
    hi += qh + (lo < ql);
    uint32_t up = round & (sticky != 0 || (lo & 1));
    lo += up;
    hi += lo < up;
    return (d < 0 ? F64_SIGN : 0) |
           (uint64_t)(((uint32_t)(1023 + l) << 20) | (hi & 0xFFFFFu)) << 32 | lo;
}

/* Split of a fraction; the caller holds an FPU_DOUBLE scope. */
static HeureParts split(double x)
{
    /* g := |x - trunc(x)|.  A time-of-day fraction is its own; any other
       value loses its integer bits. */
    double g = x;
    if (!(x >= 0.0 && x < 1.0)) {
        uint64_t b = bits_of(x) & ~(1ull << 63);
        int e = (int)(b >> 52) - 1023;
        if (e >= 52 || b > 0x7FF0000000000000ull) /* integral, infinite or NaN */
            g = 0.0;
        else if (e < 0)
            g = double_of(b);
        else
            g = double_of(b) - double_of(b & ~((1ull << (52 - e)) - 1)); /* exact */
    }

    /* l := g x 86,400,000 rounded to an integer, ties to even: adding 2^52
       to a value below 2^52 rounds it so, and leaves l in the low bits. */
    double p = g * (double)MS_JOUR;
    double y = p + 0x1p52;
    fpu_out(y);
    uint32_t l = (uint32_t)bits_of(y);

    HeureParts r;
    r.heure = (uint16_t)(l / MS_HEURE);
    l %= MS_HEURE;
    r.minute = (uint16_t)(l / MS_MINUTE);
    l %= MS_MINUTE;
    r.seconde = (uint16_t)(l / MS_SECONDE);
    r.milli = (uint16_t)(l % MS_SECONDE);
    return r;
}

/* The x87 work of the split, with its argument and result in memory: any
   double, which may be a signalling NaN or a denormal (its scope masks
   those), in double precision. */
struct SplitJob {
    f64 x;
    HeureParts p;
};

static void split_job(void *arg)
{
    SplitJob *j = (SplitJob *)arg;
    FpuScope fpu(FPU_DOUBLE, FPU_INEXACT | FPU_INVALID | FPU_DENORMAL);
    f64 x = j->x;
    fpu_in(x);
    j->p = split(double_of(x));
}

f64 FRACTIONDEHEURE(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return fraction_bits(ms_du_jour(h, m, s, ms));
}

HeureParts HEUREDEFRACTION(f64 x)
{
    SplitJob j = {x, {0, 0, 0, 0}};
    x87_run(split_job, &j);
    return j.p;
}

uint16_t SECONDEDANSMIN(void)
{
    HorlogeLecture t = lire();
    return heure_valide(t.heure, t.minute, t.seconde, t.milli) ? t.seconde : 0;
}

uint32_t SECONDEDANSJOUR(void)
{
    HorlogeLecture t = lire();
    if (!heure_valide(t.heure, t.minute, t.seconde, t.milli))
        return 0;
    return ((uint32_t)t.heure * 60 + t.minute) * 60 + t.seconde;
}

/* The fraction counts forward from the start of the day on both sides of
   day 0, as in the OLE Automation date; x is its own fractional part.  The
   value goes to the caller's double in one store, which the entry point's
   load of it takes at once. */
void DATEFRACTIONDEJOUR(f64 *v)
{
    HorlogeLecture t = lire();
    int32_t d = jour_de_date(t.annee, t.mois, t.jour);
    uint32_t ms = ms_du_jour(t.heure, t.minute, t.seconde, t.milli);
    /* From 1989 to 2079 the fast sum is worked out for l = 15. */
    f64 b = __builtin_expect((uint32_t)d - (1u << 15) < 1u << 15 && ms != 0, 1)
                ? date_vite((uint32_t)d, ms, 15, 0)
                : 0;
    if (__builtin_expect(!b, 0))
        b = date_bits(d, ms);
    store8(v, b);
}
