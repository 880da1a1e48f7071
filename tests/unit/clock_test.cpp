// Clock readings for fixed readings of the local clock.
#include <gtest/gtest.h>

#include <cstdio>

#include "fp/bits.h"
#include "device/clock.h"
#include "tests/unit/clock_split.h"

namespace {

using clock_split::HEUREDEFRACTION;
using clock_split::TimeParts;

// DATEFRACTIONDEJOUR writes its value through the pointer as raw double bits. They are returned
// undecoded, so the tests compare bit for bit and a difference in the last place fails.
uint64_t date_now()
{
    uint64_t v;
    DATEFRACTIONDEJOUR(&v);
    return v;
}

// The installed source takes no arguments, so the reading reaches it through this variable. A test
// may assign it while a FixedClock is alive to move the time without installing the source again.
ClockReading fixed;
ClockReading fixed_reading() { return fixed; }

// Holds the clock at one reading for the length of a scope. Keep only one alive at a time: there
// is one shared reading, and the destructor of an inner one would also take the source away from
// the outer one.
struct FixedClock {
    explicit FixedClock(ClockReading t)
    {
        fixed = t;
        clock_source(fixed_reading);
    }
    ~FixedClock() { clock_source(nullptr); }
};

struct TimeCase {
    uint16_t h, m, s, ms;
    uint16_t sec_in_min;
    uint32_t sec_in_day;
    double fraction;
};

// Milliseconds never round a second up: 12:34:56.999 still gives 56 in the minute and 12 x 3600 +
// 34 x 60 + 56 = 45296 in the day, while the fraction does include the 999.
const TimeCase TIMES[] = {
    {0, 0, 0, 0, 0, 0, 0.0},
    {0, 0, 0, 999, 0, 0, 0.0000115625},
    {0, 0, 11, 0, 11, 11, 0.0001273148148148148},
    {6, 0, 0, 0, 0, 21600, 0.25},
    {12, 0, 0, 0, 0, 43200, 0.5},
    {12, 34, 56, 999, 56, 45296, 0.5242708217592592},
    {23, 59, 59, 999, 59, 86399, 0.999999988425926},
};

TEST(Clock, SecondsAndFractionForGivenTimes)
{
    for (const TimeCase &c : TIMES) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.ms);
        EXPECT_EQ(FRACTIONDEHEURE(c.h, c.m, c.s, c.ms), bits_of(c.fraction));
        FixedClock clock({2024, 3, 15, c.h, c.m, c.s, c.ms});
        EXPECT_EQ(SECONDEDANSMIN(), c.sec_in_min);
        EXPECT_EQ(SECONDEDANSJOUR(), c.sec_in_day);
    }
}

TEST(Clock, DateTimeValues)
{
    struct Case {
        ClockReading t;
        double value;
    };
    const Case cases[] = {
        {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
        {{2024, 1, 1, 12, 0, 0, 0}, 45292.5},
        {{2024, 3, 15, 8, 30, 45, 250}, 45366.35469039352},
        {{2024, 12, 31, 23, 59, 59, 999}, 45657.999999988424},
        {{2025, 6, 30, 18, 45, 0, 0}, 45838.78125},
        {{1899, 12, 30, 6, 0, 0, 0}, 0.25},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},   // the fraction counts forward before day 0 too
        {{1, 1, 1, 12, 0, 0, 0}, -693593.5},
        {{2024, 1, 1, 23, 59, 60, 0}, 45292.0},   // leap second: bare day count
        {{2023, 2, 29, 6, 0, 0, 0}, 0.25},        // invalid date: the fraction alone
        {{10000, 1, 1, 12, 0, 0, 0}, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.t.year << "-" << c.t.month << "-" << c.t.day);
        FixedClock clock(c.t);
        EXPECT_EQ(date_now(), bits_of(c.value));
    }
}

TEST(Clock, OutOfRangeTimeFieldsGiveMidnight)
{
    // Each row puts one field just one past its limit. For 23:59:60 the day count of seconds must
    // be 0, not 86400, and the fraction must be the bits of +0.0.
    const ClockReading bad[] = {{2024, 1, 1, 23, 59, 60, 0},
                                {2024, 1, 1, 24, 0, 0, 0},
                                {2024, 1, 1, 0, 60, 0, 0},
                                {2024, 1, 1, 0, 0, 0, 1000}};
    for (const ClockReading &t : bad) {
        FixedClock clock(t);
        EXPECT_EQ(SECONDEDANSMIN(), 0);
        EXPECT_EQ(SECONDEDANSJOUR(), 0u);
        EXPECT_EQ(FRACTIONDEHEURE(t.hour, t.minute, t.second, t.milli), 0u);
    }
}

// Day 0 is 1899-12-30, and an impossible date also gives 0, so the result alone cannot tell the
// two apart. 1900 is not a leap year: February 28 is 60, March 1 is 61 and February 29 gives 0.
TEST(Clock, DayCounts)
{
    struct Case {
        uint16_t y, m, d;
        int32_t n;
    };
    // clang-format off
    const Case cases[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {1900, 2, 28, 60}, {1900, 3, 1, 61},
        {1900, 2, 29, 0}, {2000, 1, 1, 36526}, {2000, 2, 29, 36585}, {2024, 1, 1, 45292},
        {2024, 2, 29, 45351}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
        {10000, 1, 1, 0}, {0, 1, 1, 0}, {2024, 13, 1, 0}, {2024, 0, 1, 0},
        {2024, 4, 31, 0}, {2024, 1, 0, 0}, {2023, 2, 29, 0},
    };
    // clang-format on
    for (const Case &c : cases)
        EXPECT_EQ(JOURDEDATE(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
}

// Every valid date is the day after the one before it.
TEST(Clock, DayCountsAreConsecutiveFromYear1To9999)
{
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t expected = -693593;
    for (int y = 1; y <= 9999; ++y) {
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= len[m - 1] + (m == 2 && leap); ++d)
                ASSERT_EQ(JOURDEDATE(y, m, d), expected++) << y << "-" << m << "-" << d;
    }
    // The last increment leaves the count one past 9999-12-31, which is day 2958465.
    EXPECT_EQ(expected, 2958466);
}

// The fraction of every millisecond of the day splits back to its own fields,
// which is why the second counts are taken from the fields.
TEST(Clock, EveryMillisecondOfTheDaySplitsBack)
{
    uint32_t bad = 0;
    for (uint16_t h = 0; h < 24; ++h)
        for (uint16_t m = 0; m < 60; ++m)
            for (uint16_t s = 0; s < 60; ++s)
                for (uint16_t ms = 0; ms < 1000; ++ms) {
                    TimeParts p = HEUREDEFRACTION(FRACTIONDEHEURE(h, m, s, ms));
                    if (p.hour != h || p.minute != m || p.second != s || p.milli != ms) {
                        // Only the first four mismatches are printed, since a systematic error
                        // could otherwise report millions; the final check on the count still
                        // fails for any number of them.
                        if (++bad < 5)
                            ADD_FAILURE() << h << ":" << m << ":" << s << "." << ms;
                    }
                }
    EXPECT_EQ(bad, 0u);
}

// The fraction and the date-time value are made in integers: each is the
// double that the division by 86,400,000 and the sum with the day count
// give in double arithmetic (this build's doubles are SSE2's, rounded to
// nearest once).  Every millisecond of the day for the fraction and for a
// present-day date, every seventh one for the first day of year 1, and
// dates and times at random over the whole range.
TEST(Clock, FractionAndDateValueAreDoubleArithmetic)
{
    // Before day 0 the fraction is subtracted, so that it moves away from zero: day -693593 at
    // noon gives -693593.5. With d = 0 the result is the fraction alone.
    auto want = [](int32_t d, uint32_t ms) {
        double x = (double)ms / 86400000.0;
        return bits_of(d >= 0 ? (double)d + x : (double)d - x);
    };
    // Splits a millisecond of the day into fields: 45296999 becomes 12, 34, 56 and 999.
    auto reading = [](uint16_t y, uint16_t mo, uint16_t d, uint32_t ms) {
        return ClockReading{y,
                            mo,
                            d,
                            (uint16_t)(ms / 3600000),
                            (uint16_t)(ms / 60000 % 60),
                            (uint16_t)(ms / 1000 % 60),
                            (uint16_t)(ms % 1000)};
    };
    uint32_t bad = 0;
    // This reading is only a placeholder; the object keeps the source installed while the loops
    // below overwrite the shared reading.
    FixedClock clock({2026, 12, 22, 0, 0, 0, 0});
    for (uint32_t ms = 0; ms < 86400000; ++ms) {
        fixed = reading(2026, 12, 22, ms);
        uint64_t x = FRACTIONDEHEURE(fixed.hour, fixed.minute, fixed.second, fixed.milli);
        if ((x != want(0, ms) || date_now() != want(JOURDEDATE(2026, 12, 22), ms)) && ++bad < 5)
            ADD_FAILURE() << "2026-12-22 at ms " << ms;
    }
    // Seven shares no factor with 60 or 1000, so the stride still meets every value of the minute,
    // second and millisecond fields.
    for (uint32_t ms = 0; ms < 86400000; ms += 7) {
        fixed = reading(1, 1, 1, ms);
        if (date_now() != want(-693593, ms) && ++bad < 5)
            ADD_FAILURE() << "0001-01-01 at ms " << ms;
    }
    // A xorshift generator with a fixed seed repeats the same dates on every run; its state must
    // not be zero, or it would stay zero.
    uint64_t r = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000000; ++i) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        // Days stop at 28 so that the date is valid in every month, leap year or not.
        uint16_t y = (uint16_t)(1 + r % 9999), mo = (uint16_t)(1 + (r >> 20) % 12),
                 d = (uint16_t)(1 + (r >> 28) % 28);
        uint32_t ms = (uint32_t)((r >> 33) % 86400000);
        fixed = reading(y, mo, d, ms);
        if (date_now() != want(JOURDEDATE(y, mo, d), ms) && ++bad < 5)
            ADD_FAILURE() << y << "-" << mo << "-" << d << " at ms " << ms;
    }
    EXPECT_EQ(bad, 0u);
}

// The date-time value of present-day and far dates splits back to the time read.
TEST(Clock, DateTimeValueSplitsBackToTheTime)
{
    // The last date is the hardest: near 2958465 neighbouring doubles are 2^-31 of a day apart,
    // about 0.04 ms, still fine enough for rounding to recover the millisecond.
    const ClockReading days[] = {{1899, 12, 30, 0, 0, 0, 0},
                                 {1989, 9, 17, 0, 0, 0, 0},
                                 {2026, 12, 22, 0, 0, 0, 0},
                                 {2079, 6, 4, 0, 0, 0, 0},
                                 {9999, 12, 31, 0, 0, 0, 0}};
    for (ClockReading t : days)
        for (uint32_t ms = 0; ms < 86400000; ms += 997) {
            t.hour = ms / 3600000;
            t.minute = ms / 60000 % 60;
            t.second = ms / 1000 % 60;
            t.milli = ms % 1000;
            FixedClock clock(t);
            TimeParts p = HEUREDEFRACTION(date_now());
            ASSERT_TRUE(p.hour == t.hour && p.minute == t.minute && p.second == t.second &&
                        p.milli == t.milli)
                << t.year << " at ms " << ms;
        }
}

// The sign is dropped before the split, so -1.25 leaves 0.25, or 6:00. A double as large as 1e300
// has no fractional bits and gives midnight.
TEST(Clock, SplitTakesThePositiveFractionalPart)
{
    // clang-format off
    const struct { double x; TimeParts p; } cases[] = {
        {-1.25, {6, 0, 0, 0}}, {45292.5, {12, 0, 0, 0}}, {1e300, {0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0}}, {0.75, {18, 0, 0, 0}},
    };
    // clang-format on
    for (const auto &c : cases) {
        TimeParts p = HEUREDEFRACTION(bits_of(c.x));
        EXPECT_TRUE(p.hour == c.p.hour && p.minute == c.p.minute && p.second == c.p.second &&
                    p.milli == c.p.milli)
            << c.x;
    }
}

// No FixedClock is alive here, so no fixed reading is installed. Each call may see a different
// instant, so only ranges are checked. The lower bound also catches a rejected date, whose value
// would be below 1.
TEST(Clock, RealClockGivesValuesInRange)
{
    EXPECT_LT(SECONDEDANSMIN(), 60);
    EXPECT_LT(SECONDEDANSJOUR(), 86400u);
    double v = double_of(date_now());
    EXPECT_GT(v, 36526.0);   // after 2000
    EXPECT_LT(v, 2958466.0);
}

}   // namespace
