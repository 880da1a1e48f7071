/*
 * Turns platform clock readings into the values a clock channel may give. A reading becomes a
 * count of milliseconds, the count becomes the bits of a double, and clock_expected words the
 * values at both ends of an interval as one message. The last two functions go between such values
 * and their 22-character number texts.
 */
#include "tests/host/clock.h"

#include <stdlib.h>

#include <initializer_list>

const char *clock_name(Clock c)
{
    static const char *const n[] = {"fixed", "seconds in the minute", "seconds since midnight",
                                    "date and time"};
    return n[c];
}

int64_t reading_ms(const SYSTEMTIME &t)
{
    // The day count is widened first, as the product passes 32 bits from day 25 on.
    return (int64_t)days_since_1899_12_30(t.wYear, t.wMonth, t.wDay) * 86400000 +
           ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

// SSE rounds the quotient and the sum to double one by one; the x87 could carry extra precision
// between them.
__attribute__((target("sse2,fpmath=sse"))) static uint64_t date_bits(int32_t day, uint32_t ms)
{
    double x = (double)(int32_t)ms / 86400000.0;
    double v = (double)day + x;
    return dbits(v);
}

__attribute__((target("sse2,fpmath=sse"))) static uint64_t whole_bits(int32_t v)
{
    double d = (double)v;
    return dbits(d);
}

uint64_t clock_value(Clock c, int64_t ms)
{
    // At 12:34:56.789 in_day is 45296789: SEC gives 45296 % 60 = 56 and DAYSEC 45296, the
    // milliseconds dropped, not rounded.
    int64_t day = ms / 86400000, in_day = ms % 86400000;
    if (c == SEC)
        return whole_bits((int32_t)((in_day / 1000) % 60));
    if (c == DAYSEC)
        return whole_bits((int32_t)(in_day / 1000));
    return date_bits((int32_t)day, (uint32_t)in_day);
}

const char *clock_expected(Clock c, const SYSTEMTIME &t0, const SYSTEMTIME &t1, char *buf, size_t n)
{
    double a = dval(clock_value(c, reading_ms(t0))), b = dval(clock_value(c, reading_ms(t1)));
    char v[64];
    if (c == DATETIME)
        snprintf(v, sizeof v, a == b ? "%.17g" : "%.17g to %.17g", a, b);
    else
        snprintf(v, sizeof v, a == b ? "%.0f" : "%.0f to %.0f", a, b);
    snprintf(buf, n, "%s (the %s from %02u:%02u:%02u.%03u to %02u:%02u:%02u.%03u)", v,
             clock_name(c), t0.wHour, t0.wMinute, t0.wSecond, t0.wMilliseconds, t1.wHour,
             t1.wMinute, t1.wSecond, t1.wMilliseconds);
    return buf;
}

void whole_number_text(int32_t v, char out[32])
{
    if (v == 0) {
        snprintf(out, 32, " 0.00000000000000E+000");
        return;
    }
    char d[16];
    snprintf(d, sizeof d, "%ld", (long)(v < 0 ? -(int64_t)v : v));
    size_t n = strlen(d);
    char m[16];
    // Zeros fill the fraction to 14 digits: 45296 gives " 4.52960000000000E+004".
    snprintf(m, sizeof m, "%s%.*s", d + 1, (int)(14 - (n - 1)), "00000000000000");
    snprintf(out, 32, "%c%c.%sE+%03d", v < 0 ? '-' : ' ', d[0], m, (int)n - 1);
}

bool date_text_value(const char *s, double *v)
{
    // The length is checked first, so that the fixed positions below exist.
    if (!s || strlen(s) != 22 || s[0] != ' ' || s[2] != '.' || s[17] != 'E' || s[18] != '+')
        return false;
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21})
        if (s[i] < '0' || s[i] > '9')
            return false;
    *v = strtod(s, nullptr);
    return true;
}
