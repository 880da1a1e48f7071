// Integer-only IEEE conversions of the boundary, against the hardware's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "fp/bits.h"
#include "exports/channel.h"
#include "fp/ieee.h"

namespace {

TEST(Ieee, ChannelRoundsToNearestEvenAndKeepsLow32Bits)
{
    // clang-format off
    const struct { double x; int32_t n; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {3.49999, 3},
        {0.49999999999999994, 0}, {-0.4, 0}, {3.4, 3}, {1.0, 1}, {-3.0, -3},
        {4294967296.0, 0}, {4294967297.0, 1}, {4294967298.0, 2}, {4294967295.0, -1},
        {2147483648.0, INT32_MIN}, {-2147483648.0, INT32_MIN}, {2147483647.5, INT32_MIN},
        {4503599627370497.0, 1}, {9007199254740993.0, 0 /* rounds to 2^53 */},
        {4294967296.5, 0}, {4294967297.5, 2}, {-4294967297.5, -2}, {4294967297.25, 1},
        {4503599627370495.5, 0}, {4503599627370494.5, -2}, {-4503599627370494.5, 2},
        {9223372036854774784.0, (int32_t)0xFFFFFC00u},
        {9223372036854775808.0, 0}, {-9223372036854775808.0, 0}, {1e300, 0},
        {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0}, {-NAN, 0}, {5e-324, 0}, {-0.0, 0},
    };
    // clang-format on
    for (const auto &c : cases)
        EXPECT_EQ(channel_of_f64(bits_of(c.x)), c.n) << c.x;
}

TEST(Ieee, ChannelMatchesRintOnRandomValues)
{
    std::mt19937_64 rng(1);
    for (int i = 0; i < 200000; ++i) {
        double x = std::ldexp((double)(int64_t)rng() / 9.2e18, (int)(rng() % 70) - 4);
        int64_t r = (int64_t)std::nearbyint(x);   // default mode: to nearest, ties to even
        ASSERT_EQ(channel_of_f64(bits_of(x)), (int32_t)(uint32_t)r) << x;
    }
}

// Random bit patterns over every exponent, plus the edges.
std::vector<uint64_t> doubles()
{
    std::vector<uint64_t> v = {0,
                               F64_SIGN,
                               1,
                               F64_FRAC,
                               F64_INF,
                               F64_INF | F64_SIGN,
                               0x7FF8000000000000ull,
                               0x7FF0000000000001ull,
                               0x47EFFFFFE0000000ull /* max single + half ulp */,
                               0x47EFFFFFDFFFFFFFull,
                               0x36A0000000000000ull /* 2^-149 */,
                               0x3690000000000000ull /* 2^-150, a tie with 0 */,
                               0x3690000000000001ull,
                               0x380FFFFFF0000000ull};
    std::mt19937_64 rng(2);
    for (int i = 0; i < 300000; ++i) {
        uint64_t b = rng();
        if (i % 2)   // concentrate on the single range and its edges
            b = (b & 0x800FFFFFFFFFFFFFull) | ((uint64_t)(0x360 + rng() % 0x130) << 52);
        if (i % 7 == 0)   // halfway and near-halfway between singles
            b = (b & ~0x3FFFFFFFull) | 0x10000000ull | (rng() % 3 - 1 + 0ull);
        v.push_back(b);
    }
    return v;
}

TEST(Ieee, NarrowingMatchesTheHardware)
{
    for (uint64_t b : doubles()) {
        float f = (float)double_of(b);
        ASSERT_EQ(f32_of_f64(b), bits_of(f)) << std::hex << b;
    }
}

TEST(Ieee, WideningIsExact)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 300000; ++i) {
        uint32_t b = i < 256 ? (uint32_t)i : rng();   // small ones are subnormal
        float f = float_of(b);
        if (std::isnan(f)) {   // the hardware quiets; ours keeps the payload
            ASSERT_EQ(f64_of_f32(b), ((uint64_t)(b & 0x80000000u) << 32) | F64_INF |
                                         ((uint64_t)(b & 0x7FFFFFu) << 29));
            continue;
        }
        ASSERT_EQ(f64_of_f32(b), bits_of((double)f)) << std::hex << b;
    }
}

TEST(Ieee, IntegersWidenExactly)
{
    for (int32_t v : {0, 1, -1, 777, -777, INT32_MAX, INT32_MIN, 65535, 1 << 30})
        EXPECT_EQ(f64_of_i32(v), bits_of((double)v)) << v;
}

// The extended form of a double is the one the x87 loads; NaNs come out quiet.
TEST(Ieee, ExtendedFormMatchesTheX87)
{
    for (uint64_t b : doubles()) {
        long double x = (long double)double_of(b);   // FLD m64
        unsigned char want[10], got[10];
        memcpy(want, &x, 10);
        X87Bits e = x87_of_f64(b);
        memcpy(got, &e.signif, 8);
        memcpy(got + 8, &e.sign_exp, 2);
        ASSERT_EQ(memcmp(want, got, 10), 0) << std::hex << b;
    }
}

}   // namespace
