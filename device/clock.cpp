/*
 * Clock readings.  The three values share one definition: the reading's
 * time becomes a fraction of the day (FRACTIONDEHEURE), and the second
 * counts are split back out of it, the product fraction x 86,400,000
 * rounded to the nearest integer, which gives back the exact millisecond
 * of the day for every reading (truncating would lose one millisecond for
 * about one reading in sixteen).
 *
 * Since the split gives back the reading's own fields for every millisecond
 * of the day (the unit tests try all of them, with the split as their
 * oracle), the second counts are taken from the fields, and a field out of
 * range gives the split of 0.0, that is midnight.  Only the date-time value
 * needs arithmetic: one division and one sum rounded to doubles, made
 * exactly so in integers (see fraction_of(); date_fast() makes both
 * roundings at once where the first cannot change the second), which no
 * host setting can touch.  Nothing is kept between calls: any thread may
 * read the clock at any time.
 */
#include "device/clock.h"

#include "fp/coverage.h"
#include "fp/ieee.h"
#include "fp/move8.h"
#include "fp/u128.h"
#if defined(FANTOMIO_LAB)
#include "lab/clock.h"
#endif

#if defined(_WIN32)
#include <windows.h>
static inline ClockReading system_reading(void)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return ClockReading{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                        st.wMinute, st.wSecond, st.wMilliseconds};
}
#else
#include <sys/time.h>
#include <time.h>
static inline ClockReading system_reading(void)
{
    struct timeval tv;
    struct tm tm;
    gettimeofday(&tv, nullptr);
    time_t s = tv.tv_sec;
    localtime_r(&s, &tm);
    return ClockReading{(uint16_t)(tm.tm_year + 1900), (uint16_t)(tm.tm_mon + 1),
                        (uint16_t)tm.tm_mday,          (uint16_t)tm.tm_hour,
                        (uint16_t)tm.tm_min,           (uint16_t)tm.tm_sec,
                        (uint16_t)(tv.tv_usec / 1000)};
}
#endif

#if defined(FANTOMIO_TEST_BUILD)
static ClockSource source = system_reading;

void clock_source(ClockSource src) { source = src ? src : system_reading; }

/* The platform's clock called straight, and a test's through the pointer. */
static inline __attribute__((always_inline)) ClockReading read_clock(void)
{
    return __builtin_expect(source == system_reading, 1) ? system_reading() : source();
}
#elif defined(FANTOMIO_LAB)
/* The lab build: the lab's clock (lab/clock.h) whenever its setting is
   not the system's; the platform's reading is lent to it. */
ClockReading system_clock_reading(void) { return system_reading(); }

static inline __attribute__((always_inline)) ClockReading read_clock(void)
{
    return __builtin_expect(!lab::clock_on, 1) ? system_reading() : lab::clock_reading();
}
#else
static inline __attribute__((always_inline)) ClockReading read_clock(void)
{
    return system_reading();
}
#endif

static const uint16_t MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

static bool is_leap(uint32_t a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

/* Days from 1 March to the first of each month, in years that begin on
   1 March, so that the leap day ends the year: (153 m + 2) / 5. */
static const uint16_t DAYS_BEFORE[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

static inline int32_t day_of_date(uint32_t year, uint32_t month, uint32_t day)
{
    if (year - 1 > 9998 || month - 1 > 11 || day < 1)
        return 0;
    uint32_t length = MONTH_DAYS[month - 1] + (month == 2 && is_leap(year));
    if (day > length)
        return 0;
    uint32_t m, y;
    if (month > 2) {
        m = month - 3u;
        y = year;
    } else {
        m = month + 9u;
        y = year - 1u;
    }
    uint32_t c = y / 100;
    uint32_t n = 365 * y + y / 4 - c + c / 4 + DAYS_BEFORE[m] + day;
    return (int32_t)(n - 693900u);
}

int32_t JOURDEDATE(uint16_t year, uint16_t month, uint16_t day)
{
    return day_of_date(year, month, day);
}

static const uint32_t MS_DAY = 86400000, MS_HOUR = 3600000, MS_MINUTE = 60000, MS_SECOND = 1000;

/* A time of day that has a fraction; any other splits as midnight. */
static bool valid_time(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return h <= 23 && m <= 59 && s <= 59 && ms <= 999;
}

/* The milliseconds elapsed since midnight, of a valid time of day. */
static uint32_t ms_of_time(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return h * MS_HOUR + m * MS_MINUTE + s * MS_SECOND + ms;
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

static constexpr uint32_t DIVISOR = 84375; /* 86,400,000 / 2^10 */

/* ceil(2^k / 84,375) for k = 106 and 107, by the value of c below. */
static constexpr U128 RECIPROCALS[2] = {ceil_pow2_div(106, DIVISOR), ceil_pow2_div(107, DIVISOR)};

static Fraction fraction_of(uint32_t t)
{
    int lt = 31 - __builtin_clz(t); /* 0 to 26 */
    uint32_t tn = t << (26 - lt);
    int c = tn < MS_DAY;
    U128 m = RECIPROCALS[c];
    /* Q = tn x m.hi + the top of tn x m.lo, in 32-bit products */
    uint64_t mid = (uint64_t)tn * (uint32_t)(m.lo >> 32) + (((uint64_t)tn * (uint32_t)m.lo) >> 32);
    uint64_t q = (uint64_t)tn * (uint32_t)m.hi + (mid >> 32);
    uint32_t r = 0u - (uint32_t)q * DIVISOR; /* below 84,375 */
    uint64_t X = q + (2 * r > DIVISOR);
    int e = lt - 26 - c;
    if (X >> 53) { /* rounded up to 2^53 */
        X >>= 1;
        e++;
    }
    return Fraction{X, e};
}

/* The milliseconds of a time of day, 0 for a time out of range (whose
   fraction is 0.0). */
static uint32_t ms_of_day(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return valid_time(h, m, s, ms) ? ms_of_time(h, m, s, ms) : 0;
}

static f64 bits_of_fraction(Fraction x) { return (uint64_t)(1023 + x.e) << 52 | (x.X & F64_FRAC); }

/* The time-of-day fraction of t milliseconds, as double bits. */
static f64 fraction_bits(uint32_t t) { return t ? bits_of_fraction(fraction_of(t)) : 0; }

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
 *
 * Measured slower: the fraction and then the sum, each rounded on its own
 * (235 instructions a call on a fixed clock, against 146); the same
 * arithmetic on the x87, FILD, FIDIV and FIADD in double precision behind
 * the x87-stack check (ead(2) about 30 ns above GetLocalTime, against 14).
 */
static constexpr int L_FAST = 11;
static constexpr uint64_t fast_reciprocal(int l) { return ceil_pow2_div(86 - l, DIVISOR).lo; }
static constexpr uint64_t FAST_RECIPROCALS[22 - L_FAST] = {
    fast_reciprocal(11), fast_reciprocal(12), fast_reciprocal(13), fast_reciprocal(14),
    fast_reciprocal(15), fast_reciprocal(16), fast_reciprocal(17), fast_reciprocal(18),
    fast_reciprocal(19), fast_reciprocal(20), fast_reciprocal(21)};

/* The sum's bits, or 0 where f does not decide them (no sum is 0). */
static inline __attribute__((always_inline)) f64 date_fast(uint32_t a, uint32_t t, int l,
                                                           uint32_t sign)
{
    uint64_t m = FAST_RECIPROCALS[l - L_FAST];
    uint64_t low = (uint64_t)t * (uint32_t)m;
    uint64_t p = (uint64_t)t * (uint32_t)(m >> 32) + (low >> 32); /* P / 2^32 */
    uint32_t f = (uint32_t)p << 20 | (uint32_t)low >> 12;
    uint32_t margin = (1u << (30 - l)) + (1u << 15);
    if (__builtin_expect(f - (0x80000000u - margin) <= 2 * margin, 0)) {
        FALLBACK(clock_sum_near_half);
        return 0;
    }
    /* |d| x 2^(52 - l) + Q rounded, under the exponent less one (the
       significand's own top bit makes it whole) and d's sign. */
    uint32_t an = a << (31 - l);
    uint32_t high = (an >> 11) + ((uint32_t)(1022 + l) << 20) + sign;
    return ((uint64_t)high << 32 | an << 21) + ((p + (1u << 11)) >> 12);
}

/* d + x for d >= 0, d - x for d < 0, rounded to a double: the sum of |d|
   and x in units of |d|'s last place, rounded to nearest, ties to even,
   with d's sign.  It stays below the next power of two, as x stays more
   than 2^-27 below 1.  Out of line: present-day readings need only
   date_fast(). */
static __attribute__((noinline)) f64 date_bits(int32_t d, uint32_t t)
{
    if (t == 0)
        return f64_of_i32(d);
    uint32_t a = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    uint32_t sign = d < 0 ? 1u << 31 : 0;
    f64 v = a >= 1u << L_FAST ? date_fast(a, t, 31 - __builtin_clz(a), sign) : 0;
    if (v)
        return v;
    Fraction f = fraction_of(t);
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

f64 FRACTIONDEHEURE(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return fraction_bits(ms_of_day(h, m, s, ms));
}

uint16_t SECONDEDANSMIN(void)
{
    ClockReading t = read_clock();
    return valid_time(t.hour, t.minute, t.second, t.milli) ? t.second : 0;
}

uint32_t SECONDEDANSJOUR(void)
{
    ClockReading t = read_clock();
    if (!valid_time(t.hour, t.minute, t.second, t.milli))
        return 0;
    return ((uint32_t)t.hour * 60 + t.minute) * 60 + t.second;
}

/* The fraction counts forward from the start of the day on both sides of
   day 0, as in the OLE Automation date; x is its own fractional part.  The
   value goes to the caller's double in one store, which the entry point's
   load of it takes at once. */
void DATEFRACTIONDEJOUR(f64 *v)
{
    ClockReading t = read_clock();
    int32_t d = day_of_date(t.year, t.month, t.day);
    uint32_t ms = ms_of_day(t.hour, t.minute, t.second, t.milli);
    /* From 1989 to 2079 the fast sum is worked out for l = 15. */
    f64 b = __builtin_expect((uint32_t)d - (1u << 15) < 1u << 15 && ms != 0, 1)
                ? date_fast((uint32_t)d, ms, 15, 0)
                : 0;
    if (__builtin_expect(!b, 0))
        b = date_bits(d, ms);
    /* Measured slower: two 32-bit stores before the entry point's 8-byte
       load of the value (10 ns a call more). */
    store8(v, b);
}
