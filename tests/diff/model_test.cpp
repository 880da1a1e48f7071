// The reference model alone, against the device's known texts and readings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/known.h"
#include "tests/diff/model.h"
#include "fp/bits.h"

namespace {

std::string hex(uint64_t b)
{
    char s[24];
    std::snprintf(s, sizeof s, "0x%016llx", (unsigned long long)b);
    return s;
}

TEST(Model, ConstantsHaveTheirEncodings)
{
    // clang-format off
    const struct { model::Constant c; unsigned exponent_field; uint64_t significand; } cases[] = {
        {model::Constant::BIAS, 0x3FCB, 0x800000000C4D485Bull},
        {model::Constant::TENTH, 0x3FFB, 0xCCCCCCCCCCCCCCCDull},
        {model::Constant::ONE_MINUS_BIAS, 0x3FFE, 0xFFFFFFFFFFFFF000ull},
        {model::Constant::TENTH_MINUS_BIAS, 0x3FFB, 0xCCCCCCCCCCCC4CCDull},
    };
    // clang-format on
    for (const auto &c : cases) {
        const model::Encoding e = model::encoding_of(c.c);
        EXPECT_EQ(e.exponent_field, c.exponent_field) << (int)c.c;
        EXPECT_EQ(e.significand, c.significand) << (int)c.c;
    }
}

/* The known cases, shared with the unit tests and the win32 host. */
const std::vector<known::Text> number_texts = known::texts(KNOWN_DIR);
const std::vector<known::Reading> readings = known::readings(KNOWN_DIR);

TEST(Model, NumberTextsOfKnownDoubles)
{
    for (const auto &c : number_texts)
        EXPECT_EQ(model::number_text(c.x), c.text)
            << hex(c.x) << " " << double_of(c.x) << " " << c.note;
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

/* Where the device leaves a result open, the model has none; elsewhere it
   reads what the library reads. */
TEST(Model, TextsReadAsNumbers)
{
    for (const auto &c : readings) {
        const model::Reading r = model::read_text(c.text.data(), c.text.size());
        EXPECT_EQ(r.defined, !c.open) << '"' << c.text << "\" " << c.note;
        if (r.defined && !c.open) {
            EXPECT_EQ(hex(r.bits), hex(c.x)) << '"' << c.text << "\" " << c.note;
        }
    }
}

TEST(Model, HostTextsReadUpToTheirZeroByte)
{
    const std::string ones256(256, '1'), ones300(300, '1'), blanks255(255, ' ');
    // clang-format off
    const struct { const char *z; uint64_t x; } cases[] = {
        {nullptr, bits_of(0.0)},
        {"", bits_of(0.0)},
        {"12", bits_of(12.0)},
        {"12\0" "3", bits_of(12.0)},
        {ones256.c_str(), bits_of(0.0)},
        {ones300.c_str(), bits_of(0.0)},
        {blanks255.c_str(), bits_of(0.0)},
    };
    // clang-format on
    for (const auto &c : cases) {
        const model::Reading r = model::read_host_text(c.z);
        EXPECT_TRUE(r.defined);
        EXPECT_EQ(hex(r.bits), hex(c.x)) << (c.z ? c.z : "(null)");
    }
}

/* The fixture that the native build and the DLL's text entry points are
   held to (tests/fixtures/numtext.tsv): a text, the double it reads as and
   that double's number text, each line as the model has it too. */
TEST(Model, AgreesWithTheLibrarysFixture)
{
    std::ifstream in(FIXTURE_PATH);
    ASSERT_TRUE(in) << FIXTURE_PATH;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const std::vector<std::string> f = known::fields(line);
        ASSERT_EQ(f.size(), 3u) << "line " << lines + 1;
        const uint64_t x = std::strtoull(f[1].c_str(), nullptr, 16);
        const model::Reading r = model::read_text(f[0].data(), f[0].size());
        EXPECT_TRUE(r.defined && hex(r.bits) == hex(x))
            << "line " << lines + 1 << ": \"" << f[0] << "\" reads as " << hex(r.bits)
            << ", the fixture says " << hex(x);
        EXPECT_EQ(model::number_text(x), f[2]) << "line " << lines + 1 << ": " << hex(x);
    }
    EXPECT_GT(lines, 0);
}

}   // namespace
