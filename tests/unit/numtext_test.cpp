// Number texts both ways: the device's texts to the byte, the values read
// back to the bit, and independence from the host's x87 control word.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "fp/bits.h"
#include "tests/fixtures/known.h"
#include "numtext/numtext.h"

namespace {

const uint64_t NEG_ZERO = 0x8000000000000000ull;
const uint64_t POS_INF = 0x7FF0000000000000ull;
const uint64_t NEG_INF = 0xFFF0000000000000ull;

/* The number text of x; also checks the returned length, the terminator and
   that nothing past the buffer's CHAINE_MAX bytes is written. */
std::string text_of(uint64_t x)
{
    char buf[CHAINE_MAX + 8];
    memset(buf, 0x55, sizeof buf);
    size_t n = CHAINEDENOMBRE(x, buf);
    EXPECT_LT(n, (size_t)CHAINE_MAX);
    EXPECT_EQ(n, strlen(buf));
    for (size_t i = CHAINE_MAX; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], 0x55) << "written past the text buffer at " << i;
    return std::string(buf, n < (size_t)CHAINE_MAX ? n : (size_t)CHAINE_MAX);
}

uint64_t value_of(const std::string &t) { return NOMBREDECHAINE(t.data(), t.size()); }

std::string hex(uint64_t b)
{
    char s[24];
    snprintf(s, sizeof s, "0x%016llx", (unsigned long long)b);
    return s;
}

/* The known cases, shared with the MPFR model's tests and the win32 host. */
std::vector<known::Text> text_cases() { return known::texts(KNOWN_DIR); }

TEST(NumText, NumberTexts)
{
    for (const auto &c : text_cases())
        EXPECT_EQ(text_of(c.x), c.text) << hex(c.x) << " (" << double_of(c.x) << ") " << c.note;
}

/* Where the device leaves the result open (beyond the double range, an
   exponent beyond 9862), the library's own choice: the infinity or the
   zero of the text's sign (the README's table). */
std::vector<known::Reading> value_cases() { return known::readings(KNOWN_DIR); }

TEST(NumText, TextsReadAsNumbers)
{
    for (const auto &c : value_cases())
        EXPECT_EQ(hex(value_of(c.text)), hex(c.x)) << '"' << c.text << "\" " << c.note;
}

TEST(NumText, ArgumentTextIsReadUpToItsTerminator)
{
    EXPECT_EQ(NOMBREDUTEXTE(nullptr), 0u);
    EXPECT_EQ(NOMBREDUTEXTE(""), 0u);
    EXPECT_EQ(NOMBREDUTEXTE(" 3.33330000000000E+002"), bits_of(333.33));
    EXPECT_EQ(NOMBREDUTEXTE("12\0"
                            "34"),
              bits_of(12.0));

    // 255 characters and the terminator in exactly 256 bytes: read.
    char *ok = new char[256];
    memset(ok, '0', 254);
    ok[254] = '7';
    ok[255] = 0;
    EXPECT_EQ(NOMBREDUTEXTE(ok), bits_of(7.0));
    delete[] ok;

    // No terminator in 256 bytes: too long, and no byte past them is read
    // (the allocation ends there, for the sanitizers).
    char *edge = new char[256];
    memset(edge, '1', 256);
    EXPECT_EQ(NOMBREDUTEXTE(edge), 0u);
    delete[] edge;

    // The same 256 bytes just before an inaccessible page: a read past
    // them faults.
    long page = sysconf(_SC_PAGESIZE);
    char *map =
        (char *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    memset(map + page - 256, '1', 256);
    EXPECT_EQ(NOMBREDUTEXTE(map + page - 256), 0u);
    munmap(map, 2 * page);

    // A terminator later on does not make it shorter.
    char *longer = new char[300];
    memset(longer, '1', 299);
    longer[299] = 0;
    EXPECT_EQ(NOMBREDUTEXTE(longer), 0u);
    delete[] longer;
}

/* Doubles spread over every exponent, with the neighbours of powers of ten
   and of the integer boundaries, where the carries happen. */
std::vector<uint64_t> sample_doubles()
{
    std::vector<uint64_t> v;
    for (const auto &c : text_cases())
        v.push_back(c.x);
    std::mt19937_64 rng(0x4E554D);
    for (int i = 0; i < 20000; i++)
        v.push_back(rng());
    for (int i = 0; i < 5000; i++)   // small subnormals and near-zero
        v.push_back(rng() >> (rng() % 64));
    double p = 1;
    for (int k = 0; k <= 308; k++, p *= 10) {
        for (double q : {p, 1 / p, 5 * p, 5 / p}) {
            uint64_t b = bits_of(q);
            for (int d = -3; d <= 3; d++)
                v.push_back(b + d);
        }
    }
    for (int k = 0; k <= 17; k++) {   // x.999... with k integer digits
        double top = std::pow(10.0, k);
        for (int d = 1; d <= 40; d++)
            v.push_back(bits_of(top) - d);
    }
    return v;
}

/*
 * The layout of a finite number's text: a sign place ("-" or a blank), a
 * digit, the point, the other digits, "E", the exponent's sign and three
 * digits; 15 digits in 22 characters, 16 in 23, or 14 with one more blank
 * in front.
 */
::testing::AssertionResult well_formed(const std::string &t, uint64_t x)
{
    auto bad = [&](const char *why) {
        return ::testing::AssertionFailure() << why << ": \"" << t << "\" for " << hex(x);
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (t.size() != 22 && t.size() != 23)
        return bad("length");
    size_t s = t.size() == 22 && !digit(t[1]) ? 1 : 0;   // sign place
    size_t e = t.size() - 5;                             // "E"
    size_t digits = e - s - 2;
    if (s == 1 && t[0] != ' ')
        return bad("leading blank");
    if (digits != (t.size() == 23 ? 16u : s ? 14u : 15u))
        return bad("digit count");
    if (t[s] != ((x >> 63) ? '-' : ' '))
        return bad("sign");
    if (!digit(t[s + 1]) || t[s + 2] != '.' || t[e] != 'E' || (t[e + 1] != '+' && t[e + 1] != '-'))
        return bad("layout");
    for (size_t k = s + 3; k < t.size(); k++)
        if (k != e && k != e + 1 && !digit(t[k]))
            return bad("digit");
    if ((t[s + 1] == '0') != ((x << 1) == 0))
        return bad("leading digit");
    return ::testing::AssertionSuccess();
}

TEST(NumText, EveryNumberTextReadsBackAsItsNumber)
{
    for (uint64_t x : sample_doubles()) {
        if ((x & ~NEG_ZERO) >= POS_INF)
            continue;
        std::string t = text_of(x);
        ASSERT_TRUE(well_formed(t, x));
        double a = double_of(x), b = double_of(value_of(t));
        if (a == 0) {
            ASSERT_EQ(hex(bits_of(b)), hex(x)) << t;
            continue;
        }
        ASSERT_EQ(std::signbit(a), std::signbit(b)) << t;
        if (std::isinf(b)) {   // the largest doubles' texts lie past the rounding to DBL_MAX
            ASSERT_GT(std::fabs(a), 1.797693134862315e308) << t;
            continue;
        }
        // Fifteen digits, the last one maybe increased: within one unit of it.
        ASSERT_LE(std::fabs(b - a), 1.1e-14 * std::fabs(a) + 4.9406564584124654e-324)
            << hex(x) << " \"" << t << '"';
    }
}

/* Digits divided by 10^k (k <= 27, an exact power): the x87 quotient in
   64-bit precision, rounded to a double, as texts with a point and as texts
   with a dividing exponent; random digits of every length, and digits whose
   quotient lies as near as can be to a rounding boundary of the 64-bit
   significand (a x 2^t = (5^k +- 1) / 2 modulo 5^k). */
TEST(NumText, DigitsOverAPowerOfTenAreTheX87Quotient)
{
    using u128 = unsigned __int128;
    auto powmod = [](u128 b, u128 e, u128 m) {
        u128 r = 1;
        for (b %= m; e; e >>= 1, b = b * b % m)
            if (e & 1)
                r = r * b % m;
        return r;
    };
    std::mt19937_64 rng(17);
    for (int k = 1; k <= 27; k++) {
        long double pk = 1;
        uint64_t p = 1;
        for (int i = 0; i < k; i++)
            pk *= 10, p *= 5;
        std::vector<uint64_t> as;
        for (int i = 0; i < 400; i++)
            as.push_back(rng() >> (rng() % 64) | 1);
        for (uint64_t h : {(p - 1) / 2, (p + 1) / 2})
            for (int len = 1; len <= 64; len++) {
                uint64_t a0 = len == 64 ? rng() | 1ull << 63
                                        : (rng() & ((1ull << len) - 1)) | 1ull << (len - 1);
                int qb = 64 - __builtin_clzll(a0 / p ? a0 / p : 1);
                for (int t = 63 - qb; t <= 65 - qb; t++) {
                    if (t < 0)
                        continue;
                    u128 target = h * powmod(powmod(2, t, p), 4 * (p / 5) - 1, p) % p;
                    u128 a = (u128)a0 - a0 % p + target;
                    if (a >= 1 && a >> 64 == 0)
                        as.push_back((uint64_t)a);
                }
            }
        for (uint64_t a : as) {
            uint64_t want = bits_of((double)((long double)a / pk));
            std::string d = std::to_string(a);
            std::string point = d.size() > (size_t)k
                                    ? d.substr(0, d.size() - k) + "." + d.substr(d.size() - k)
                                    : "0." + std::string(k - d.size(), '0') + d;
            std::string down = d + "E-" + std::to_string(k);
            ASSERT_EQ(hex(value_of(point)), hex(want)) << point;
            ASSERT_EQ(hex(value_of(down)), hex(want)) << down;
        }
    }
}

/* The x87 control word, read and loaded. */
uint16_t get_cw()
{
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void set_cw(uint16_t cw)
{
    __asm__ volatile("fnclex");   // no pending flag may meet an unmasked exception
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

TEST(NumText, SameResultsWhateverTheHostControlWord)
{
    std::vector<uint64_t> xs = sample_doubles();
    std::vector<std::string> texts;
    for (const auto &c : value_cases())
        texts.push_back(c.text);
    for (size_t i = 0; i < xs.size(); i += 7)
        texts.push_back(text_of(xs[i]));

    std::vector<std::string> want_text;
    std::vector<uint64_t> want_value;
    for (uint64_t x : xs)
        want_text.push_back(text_of(x));
    for (const auto &t : texts)
        want_value.push_back(value_of(t));

    // clang-format off
    const struct { uint16_t cw; const char *what; } hosts[] = {
        {0x0C7F, "24-bit precision, toward zero"},
        {0x007F, "24-bit precision, to nearest"},
        {0x0A7F, "53-bit precision, upward"},
        {0x077F, "64-bit precision, downward"},
        {0x0C40, "24-bit precision, toward zero, every exception unmasked"},
    };
    // clang-format on
    for (const auto &h : hosts) {
        // Nothing but the calls runs under the host's control word.
        std::vector<char> out(xs.size() * CHAINE_MAX);
        std::vector<uint64_t> got(texts.size());
        std::vector<uint16_t> after(xs.size() + texts.size());
        uint16_t saved = get_cw();
        set_cw(h.cw);
        for (size_t i = 0; i < xs.size(); i++) {
            CHAINEDENOMBRE(xs[i], &out[i * CHAINE_MAX]);
            after[i] = get_cw();
        }
        for (size_t i = 0; i < texts.size(); i++) {
            got[i] = NOMBREDECHAINE(texts[i].data(), texts[i].size());
            after[xs.size() + i] = get_cw();
        }
        set_cw(saved);

        for (size_t i = 0; i < after.size(); i++)
            ASSERT_EQ(after[i], h.cw) << h.what << ", call " << i;
        for (size_t i = 0; i < xs.size(); i++)
            ASSERT_EQ(std::string(&out[i * CHAINE_MAX]), want_text[i])
                << h.what << ", " << hex(xs[i]);
        for (size_t i = 0; i < texts.size(); i++)
            ASSERT_EQ(hex(got[i]), hex(want_value[i])) << h.what << ", \"" << texts[i] << '"';
    }
}

}   // namespace
