/*
 * Instants of the lab's clock: a local wall-clock time counted in
 * milliseconds from 0001-01-01T00:00:00.000, proleptic Gregorian, up to
 * 9999-12-31T23:59:59.999, the range of a clock reading.  The lab's
 * clock works on instants and hands the device a ClockReading made of
 * one, so that the device's own arithmetic turns it into the three clock
 * inputs exactly as it turns the platform's reading.
 *
 * Written as "2026-12-25T10:00:00.000" (the milliseconds may be left out,
 * or given with one to three digits as a decimal fraction).  Durations
 * are whole numbers with a unit: ms, s, min, h or d ("+3600s", "1ms").
 *
 * Freestanding: the DLL, the Linux library and the tools share it.
 */
#ifndef FANTOMIO_LAB_INSTANT_H
#define FANTOMIO_LAB_INSTANT_H

#include <stddef.h>
#include <stdint.h>

#include "device/clock.h"

namespace lab {

typedef int64_t Instant;

inline constexpr int64_t MS_PER_DAY = 86400000;

/* Days from 0001-01-01 to a valid date (Gregorian rules carried back). */
constexpr int64_t days_of_date(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = y / 400; /* y >= 0 for every year from 1 */
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306; /* 0000-03-01 is day -306 */
}

inline constexpr Instant INSTANT_MIN = 0;
inline constexpr Instant INSTANT_MAX = days_of_date(10000, 1, 1) * MS_PER_DAY - 1;

constexpr bool leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
constexpr int month_length(int64_t y, int m)
{
    return m == 2 ? 28 + leap_year(y) : 30 + ((m + (m > 7)) & 1);
}

/* The instant of a reading whose fields are in range; false for any
   other. */
constexpr bool instant_of(const ClockReading &r, Instant &t)
{
    if (r.year < 1 || r.year > 9999 || r.month < 1 || r.month > 12 || r.day < 1 ||
        r.day > month_length(r.year, r.month) || r.hour > 23 || r.minute > 59 || r.second > 59 ||
        r.milli > 999)
        return false;
    t = days_of_date(r.year, r.month, r.day) * MS_PER_DAY +
        ((r.hour * 60 + r.minute) * 60 + r.second) * 1000 + r.milli;
    return true;
}

/* The reading of an instant, kept within the range. */
constexpr ClockReading reading_of(Instant t)
{
    t = t < INSTANT_MIN ? INSTANT_MIN : t > INSTANT_MAX ? INSTANT_MAX : t;
    int64_t days = t / MS_PER_DAY, ms = t % MS_PER_DAY;
    int64_t z = days + 306; /* days from 0000-03-01 */
    int64_t era = z / 146097, doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2);
    return ClockReading{(uint16_t)y,
                        (uint16_t)m,
                        (uint16_t)d,
                        (uint16_t)(ms / 3600000),
                        (uint16_t)(ms / 60000 % 60),
                        (uint16_t)(ms / 1000 % 60),
                        (uint16_t)(ms % 1000)};
}

/* t + d, kept within the range. */
constexpr Instant instant_plus(Instant t, int64_t d)
{
    return d > INSTANT_MAX - t ? INSTANT_MAX : d < INSTANT_MIN - t ? INSTANT_MIN : t + d;
}

/* "YYYY-MM-DDTHH:MM:SS.mmm" and a zero: 24 bytes. */
inline constexpr size_t INSTANT_TEXT = 24;
inline void format_instant(Instant t, char out[INSTANT_TEXT])
{
    ClockReading r = reading_of(t);
    const uint16_t f[7] = {r.year, r.month, r.day, r.hour, r.minute, r.second, r.milli};
    const int width[7] = {4, 2, 2, 2, 2, 2, 3};
    const char after[7] = {'-', '-', 'T', ':', ':', '.', 0};
    char *p = out;
    for (int i = 0; i < 7; i++) {
        for (int k = width[i] - 1, v = f[i]; k >= 0; k--, v /= 10)
            p[k] = (char)('0' + v % 10);
        p += width[i];
        *p++ = after[i];
    }
}

/* An instant from s[0..n): false when it is not one. */
inline bool parse_instant(const char *s, size_t n, Instant &t)
{
    /* Fields: digits, and the separator before each. */
    const int width[6] = {4, 2, 2, 2, 2, 2};
    const char before[6] = {0, '-', '-', 'T', ':', ':'};
    int v[7] = {0, 0, 0, 0, 0, 0, 0};
    size_t i = 0;
    for (int f = 0; f < 6; f++) {
        if (before[f] && (i >= n || (s[i] != before[f] && !(f == 3 && s[i] == ' '))))
            return false;
        i += before[f] != 0;
        for (int k = 0; k < width[f]; k++, i++) {
            if (i >= n || s[i] < '0' || s[i] > '9')
                return false;
            v[f] = v[f] * 10 + (s[i] - '0');
        }
    }
    if (i < n && s[i] == '.') {
        int digits = 0;
        for (i++; i < n && s[i] >= '0' && s[i] <= '9' && digits < 3; i++, digits++)
            v[6] = v[6] * 10 + (s[i] - '0');
        if (digits == 0)
            return false;
        for (; digits < 3; digits++)
            v[6] *= 10;
    }
    if (i != n)
        return false;
    ClockReading r{(uint16_t)v[0], (uint16_t)v[1], (uint16_t)v[2], (uint16_t)v[3],
                   (uint16_t)v[4], (uint16_t)v[5], (uint16_t)v[6]};
    return instant_of(r, t);
}

/* A duration from s[0..n), "[+|-]N" and a unit (ms, s, min, h, d), in
   milliseconds; signed says whether a sign may (and for an offset, must)
   be given.  False when it is not one, or beyond the range of instants. */
inline bool parse_duration(const char *s, size_t n, bool sign_needed, int64_t &ms)
{
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    else if (sign_needed)
        return false;
    if (!sign_needed && i > 0)
        return false;
    int64_t v = 0;
    size_t first = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
        v = v * 10 + (s[i] - '0');
        if (v > INSTANT_MAX)
            return false;
    }
    if (i == first)
        return false;
    static const struct {
        const char *unit;
        int64_t ms;
    } UNITS[] = {{"ms", 1}, {"s", 1000}, {"min", 60000}, {"h", 3600000}, {"d", MS_PER_DAY}};
    for (const auto &u : UNITS) {
        size_t k = 0;
        while (u.unit[k] && i + k < n && s[i + k] == u.unit[k])
            k++;
        if (!u.unit[k] && i + k == n) {
            if (v > INSTANT_MAX / u.ms)
                return false;
            ms = negative ? -v * u.ms : v * u.ms;
            return true;
        }
    }
    return false;
}

}   // namespace lab

#endif
