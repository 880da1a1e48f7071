// The tables of powers of ten against the products they stand for: each
// entry formed again here, on the x87, by multiplying 1 by ten once per
// step, and compared bit for bit; the integer powers by integer products.
#include <gtest/gtest.h>

#include <cstring>

#include "numtext/pow10.h"

namespace {

/* An extended value's 80 bits. */
bool same_bits(ext a, ext b) { return std::memcmp(&a, &b, 10) == 0; }

/* x87 arithmetic as the conversions do it: 64-bit precision, to nearest. */
struct ExtendedPrecision {
    uint16_t saved;
    ExtendedPrecision()
    {
        static const uint16_t cw = 0x037F;
        __asm__ volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved) : "m"(cw));
    }
    ~ExtendedPrecision() { __asm__ volatile("fldcw %0" : : "m"(saved)); }
};

TEST(PowersOfTen, TableHoldsTheProductsOfRepeatedMultiplication)
{
    ExtendedPrecision x87;
    volatile ext ten = 10; /* a product made at run time, not folded */
    ext p = 1;
    for (int n = 0; n <= POW_STAGE; n++) {
        if (n <= POW10_LAST) {
            ASSERT_TRUE(same_bits(POW10.p[n], p)) << "10^" << n;
        } else if (n % 97 == 0 || n == POW_STAGE) {
            ASSERT_TRUE(same_bits(pow10_ext(n), p)) << "10^" << n << " past the table";
        }
        if (n == POW_STAGE) {
            EXPECT_TRUE(same_bits(POW10.stage, p));
        }
        p = p * ten;
    }
    /* from 10^4933 on, the steps overflow */
    for (int n = POW_STAGE + 1; n <= 4933; n++)
        p = p * ten;
    EXPECT_TRUE(same_bits(pow10_ext(4933), p));
    EXPECT_TRUE(__builtin_isinf(p));
}

TEST(PowersOfTen, HalfUnitsAreOneDivisionOfOneHalf)
{
    ExtendedPrecision x87;
    volatile ext half = 0.5L;
    for (int p = 0; p < 16; p++)
        EXPECT_TRUE(same_bits(POW10.half_unit[p], half / POW10.p[p])) << "0.5 / 10^" << p;
}

TEST(PowersOfTen, IntegerPowersAreExact)
{
    unsigned __int128 p = 1;
    for (int n = 0; n <= P10X_LAST; n++, p *= 10) {
        if (n < 20) {
            EXPECT_EQ(P10U[n], (uint64_t)p) << "10^" << n;
        }
        EXPECT_EQ(P10X.p[n].hi, (uint64_t)(p >> 64)) << "10^" << n;
        EXPECT_EQ(P10X.p[n].lo, (uint64_t)p) << "10^" << n;
    }
}

}   // namespace
