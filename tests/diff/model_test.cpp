// The reference model alone, against the device's known texts and readings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model.h"

namespace {

uint64_t bits_of(double d) { uint64_t b; std::memcpy(&b, &d, 8); return b; }
double double_of(uint64_t b) { double d; std::memcpy(&d, &b, 8); return d; }

std::string hex(uint64_t b)
{
    char s[24];
    std::snprintf(s, sizeof s, "0x%016llx", (unsigned long long)b);
    return s;
}

TEST(Model, ConstantsHaveTheirEncodings)
{
    const struct { model::Constant c; unsigned exponent_field; uint64_t significand; } cases[] = {
        {model::Constant::BIAS, 0x3FCB, 0x800000000C4D485Bull},
        {model::Constant::TENTH, 0x3FFB, 0xCCCCCCCCCCCCCCCDull},
        {model::Constant::ONE_MINUS_BIAS, 0x3FFE, 0xFFFFFFFFFFFFF000ull},
        {model::Constant::TENTH_MINUS_BIAS, 0x3FFB, 0xCCCCCCCCCCCC4CCDull},
    };
    for (const auto &c : cases) {
        const model::Encoding e = model::encoding_of(c.c);
        EXPECT_EQ(e.exponent_field, c.exponent_field) << (int)c.c;
        EXPECT_EQ(e.significand, c.significand) << (int)c.c;
    }
}

struct TextCase {
    uint64_t x;
    const char *text;
};

const TextCase number_texts[] = {
    {bits_of(0.0), " 0.00000000000000E+000"},
    {bits_of(-0.0), "-0.00000000000000E+000"},
    {bits_of(1.0), " 1.00000000000000E+000"},
    {bits_of(59.0), " 5.90000000000000E+001"},
    {bits_of(86399.0), " 8.63990000000000E+004"},
    {bits_of(222.0), " 2.22000000000000E+002"},
    {bits_of(333.0), " 3.33000000000000E+002"},
    {bits_of(333.33), " 3.33330000000000E+002"},
    {bits_of(777.0), " 7.77000000000000E+002"},
    {bits_of(-777.0), "-7.77000000000000E+002"},
    {bits_of((double)77.77f), " 7.77699966430664E+001"},
    {bits_of(43831.5), " 4.38315000000000E+004"},
    {bits_of(0.00001), " 1.00000000000000E-005"},
    {bits_of(0.1), " 1.00000000000000E-001"},
    {bits_of(1.5e300), " 1.50000000000000E+300"},
    {bits_of(DBL_MAX), " 1.79769313486232E+308"},
    {1, " 4.94065645841247E-324"},                     /* smallest subnormal */
    {bits_of(0.12345678901234529), " 1.23456789012346E-001"},
    {bits_of(123456789012344.5), " 1.23456789012345E+014"},
    {bits_of(1.9999999999999998), "  2.0000000000000E+000"},
    {bits_of(-1.9999999999999998), " -2.0000000000000E+000"},
    {bits_of(0.9999999999999999), "  1.0000000000000E+000"},
    {bits_of(9.999999999999998), "  1.0000000000000E+001"},
    {bits_of(99999999999999.97), " 1.000000000000000E+014"},
    {bits_of(9999999999999996.0), " 1.000000000000000E+016"},
    {0x7FF8000000000000ull, "                   Nan"},
    {0xFFF8000000000000ull, "                   Nan"},
    {0x7FF0000000000001ull, "                   Nan"},  /* signalling */
    {0xFFFFFFFFFFFFFFFFull, "                   Nan"},
    {0x7FF0000000000000ull, "                  +Inf"},
    {0xFFF0000000000000ull, "                  -Inf"},
};

TEST(Model, NumberTextsOfKnownDoubles)
{
    for (const auto &c : number_texts)
        EXPECT_EQ(model::number_text(c.x), c.text) << hex(c.x) << " " << double_of(c.x);
}

TEST(Model, NumberTextsReadBack)
{
    for (const auto &c : number_texts) {
        const double x = double_of(c.x);
        const std::string text = model::number_text(c.x);
        const model::Reading r = model::read_text(text.data(), text.size());
        if (!std::isfinite(x)) {
            EXPECT_TRUE(r.defined && r.bits == 0) << text;
            continue;
        }
        if (!r.defined) {
            /* " 1.79769313486232E+308" lies above the largest double */
            EXPECT_GT(std::fabs(x), 1.7976931348623e308) << text;
            continue;
        }
        const double y = double_of(r.bits);
        EXPECT_EQ(std::signbit(y), std::signbit(x)) << text;
        EXPECT_LE(std::fabs(y - x), 1e-14 * std::fabs(x) + 0x1p-1074) << text;
    }
}

struct ReadCase {
    std::string text;
    uint64_t x;
};

const ReadCase readings[] = {
    {"", bits_of(0.0)},
    {"   ", bits_of(0.0)},
    {" 12", bits_of(12.0)},
    {"\t12", bits_of(12.0)},
    {" \t \t12", bits_of(12.0)},
    {"12 ", bits_of(0.0)},
    {"12\t", bits_of(0.0)},
    {"\n12", bits_of(0.0)},
    {"\r\n12", bits_of(0.0)},
    {"12\n", bits_of(0.0)},
    {"+5", bits_of(5.0)},
    {"- 5", bits_of(0.0)},
    {"+-5", bits_of(0.0)},
    {"-0", bits_of(-0.0)},
    {"00012", bits_of(12.0)},
    {"1.", bits_of(1.0)},
    {".5", bits_of(0.5)},
    {"-.5", bits_of(-0.5)},
    {".", bits_of(0.0)},
    {"-", bits_of(0.0)},
    {"-.", bits_of(0.0)},
    {"1,5", bits_of(0.0)},
    {"1.2.3", bits_of(0.0)},
    {"1e", bits_of(0.0)},
    {"1e+", bits_of(0.0)},
    {"e5", bits_of(0.0)},
    {"1E5", bits_of(100000.0)},
    {"1e5", bits_of(100000.0)},
    {"1.5E+3", bits_of(1500.0)},
    {"25e-1", bits_of(2.5)},
    {"1e5.5", bits_of(0.0)},
    {"12abc", bits_of(0.0)},
    {"$10", bits_of(0.0)},
    {"0x10", bits_of(0.0)},
    {"Nan", bits_of(0.0)},
    {"Inf", bits_of(0.0)},
    {" 3.33330000000000E+002", bits_of(333.33)},
    {"-7.77000000000000E+002", bits_of(-777.0)},
    {"619198.79704623", bits_of(std::nextafter(619198.79704623, 0.0))},
    {"1e-400", bits_of(0.0)},
    {"-1e-400", bits_of(-0.0)},
    {"-1e-9862", bits_of(-0.0)},
    {"2.5e-324", 1},
    {std::string(255, ' '), bits_of(0.0)},
    {std::string(254, ' ') + "7", bits_of(7.0)},
    {std::string(255, '0'), bits_of(0.0)},
    {std::string(254, '0') + "9", bits_of(9.0)},
    {std::string(256, '1'), bits_of(0.0)},
    {std::string(255, ' ') + "7", bits_of(0.0)},
    {std::string("1\0", 2), bits_of(0.0)},
    {"                   Nan", bits_of(0.0)},
    {"                  +Inf", bits_of(0.0)},
    {"                  -Inf", bits_of(0.0)},
};

TEST(Model, TextsReadAsNumbers)
{
    for (const auto &c : readings) {
        const model::Reading r = model::read_text(c.text.data(), c.text.size());
        EXPECT_TRUE(r.defined) << '"' << c.text << '"';
        EXPECT_EQ(hex(r.bits), hex(c.x)) << '"' << c.text << '"';
    }
}

TEST(Model, HostTextsReadUpToTheirZeroByte)
{
    const std::string ones256(256, '1'), ones300(300, '1'), blanks255(255, ' ');
    const struct { const char *z; uint64_t x; } cases[] = {
        {nullptr, bits_of(0.0)},
        {"", bits_of(0.0)},
        {"12", bits_of(12.0)},
        {"12\0" "3", bits_of(12.0)},
        {ones256.c_str(), bits_of(0.0)},
        {ones300.c_str(), bits_of(0.0)},
        {blanks255.c_str(), bits_of(0.0)},
    };
    for (const auto &c : cases) {
        const model::Reading r = model::read_host_text(c.z);
        EXPECT_TRUE(r.defined);
        EXPECT_EQ(hex(r.bits), hex(c.x)) << (c.z ? c.z : "(null)");
    }
}

TEST(Model, ResultsBeyondTheDoubleRangeAreLeftOpen)
{
    const char *cases[] = {"1e400", "-1e400", "1e9863", "1e-9863", "0e99999", "1e4294967297"};
    for (const char *text : cases)
        EXPECT_FALSE(model::read_text(text, std::strlen(text)).defined) << text;
}

}  // namespace
