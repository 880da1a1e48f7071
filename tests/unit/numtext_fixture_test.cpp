// A fixture of texts, the doubles they read as and the number texts of
// those doubles, which the DLL's text entry points must reproduce too (the
// win32 host's "fixture" group reads the same file): the native build and
// the DLL give the same bits and bytes.
//
// FANTOMIO_WRITE_FIXTURE=PATH writes the fixture afresh instead.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "fp/bits.h"
#include "numtext/numtext.h"

#ifndef FIXTURE_PATH
#error FIXTURE_PATH names tests/fixtures/numtext.tsv
#endif

namespace {

std::string text_of(uint64_t b)
{
    char out[CHAINE_MAX];
    size_t n = CHAINEDENOMBRE(b, out);
    return std::string(out, n);
}

/* Texts of every kind the entry points meet: decimals in full, number
   texts, short ones with exponents. */
std::vector<std::string> inputs()
{
    std::vector<std::string> v;
    std::mt19937_64 rng(20261222);
    char buf[64];
    for (int i = 0; i < 1500; ++i) {
        uint64_t b = rng();   // every binade and the subnormals ...
        if ((b >> 52 & 0x7FF) == 0x7FF)
            b ^= 1ull << 62;   // ... but no NaN or infinity
        snprintf(buf, sizeof buf, "%.17g", double_of(b));
        v.push_back(buf);
    }
    for (int i = 0; i < 1000; ++i) {
        double d = std::ldexp((double)(rng() >> 11), (int)(rng() % 140) - 100);
        v.push_back(text_of(bits_of(i % 2 ? d : -d)));
    }
    for (int i = 0; i < 500; ++i) {
        snprintf(buf, sizeof buf, "%u.%ue%d", (unsigned)(rng() % 100000), (unsigned)(rng() % 1000),
                 (int)(rng() % 80) - 40);
        v.push_back(buf);
    }
    return v;
}

TEST(NumTextFixture, NativeMatchesTheFixture)
{
    if (const char *out = getenv("FANTOMIO_WRITE_FIXTURE")) {
        FILE *f = fopen(out, "w");
        ASSERT_TRUE(f);
        for (const std::string &t : inputs()) {
            uint64_t b = NOMBREDECHAINE(t.data(), t.size());
            fprintf(f, "%s\t%016" PRIx64 "\t%s\n", t.c_str(), b, text_of(b).c_str());
        }
        fclose(f);
        GTEST_SKIP() << "fixture written to " << out;
    }
    std::ifstream in(FIXTURE_PATH);
    ASSERT_TRUE(in) << FIXTURE_PATH;
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        ASSERT_NE(t2, std::string::npos) << line;
        std::string text = line.substr(0, t1), want = line.substr(t2 + 1);
        uint64_t bits = strtoull(line.substr(t1 + 1, 16).c_str(), nullptr, 16);
        EXPECT_EQ(NOMBREDECHAINE(text.data(), text.size()), bits) << "\"" << text << "\"";
        EXPECT_EQ(text_of(bits), want) << std::hex << bits;
        ++lines;
    }
    EXPECT_GT(lines, 0);
}

}   // namespace
