// numtext/ held against the reference model on random doubles and texts.
//
// FANTOMIO_DIFF_COUNT sets how many doubles and how many texts are drawn
// (200000 of each by default), FANTOMIO_DIFF_SEED the seed of the draw; a
// failure prints both, with the first disagreements in full.
// FANTOMIO_DIFF_CW is the x87 control word the conversions are called
// under (the test's own arithmetic is SSE2's); after every call it must be
// unchanged, with no exception that it unmasks pending.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <mpfr.h>

#include "exports/channel.h"
#include "tests/diff/draw.h"
#include "tests/diff/model.h"
#include "fp/bits.h"
#include "numtext/numtext.h"
#include "numtext/pow10.h"

namespace {

using namespace draw;

uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

const uint64_t COUNT = env_number("FANTOMIO_DIFF_COUNT", 200000);
const uint64_t SEED = env_number("FANTOMIO_DIFF_SEED", 0x46414E54);
const uint16_t HOST_CW = (uint16_t)env_number("FANTOMIO_DIFF_CW", 0x037F);

/* The host's control word for the calls that follow, as the processor
   reads it back (the reserved bit 6 reads as 1). */
uint16_t host_cw;
struct HostControlWord {
    HostControlWord()
    {
        __asm__ volatile("fnclex\n\tfldcw %1\n\tfnstcw %0" : "=m"(host_cw) : "m"(HOST_CW));
    }
    ~HostControlWord()
    {
        static const uint16_t cw = 0x037F;
        __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
    }
};

/* What a call left in the control and status words, if not as it should. */
std::string host_state_after(void)
{
    uint16_t cw, sw;
    __asm__ volatile("fnstcw %0\n\tfnstsw %1" : "=m"(cw), "=m"(sw));
    if (cw != host_cw)
        return "control word " + std::to_string(cw);
    if (sw & ~cw & 0x3F)
        return "pending exception flags " + std::to_string(sw & ~cw & 0x3F);
    return "";
}

std::string show_double(uint64_t b)
{
    return format("0x%016llx (%.17g)", (unsigned long long)b, double_of(b));
}

/* A text as its bytes in hex, then quoted with escapes. */
std::string show_text(const std::string &t)
{
    std::string hex, quoted;
    for (unsigned char ch : t) {
        hex += format("%02x", ch);
        quoted += ch >= 32 && ch < 127 && ch != '"' && ch != '\\' ? std::string(1, (char)ch)
                                                                  : format("\\x%02x", ch);
    }
    return format("%zu bytes ", t.size()) + hex + " \"" + quoted + "\"";
}

/* The disagreements of one test: how many, and the first few in full. */
class Mismatches {
  public:
    void add(const std::string &line)
    {
        if (lines_.size() < 12)
            lines_.push_back(line);
        n_++;
    }

    void report(const char *what, uint64_t tried) const
    {
        if (n_ == 0)
            return;
        std::string first;
        for (const auto &l : lines_)
            first += "  " + l + "\n";
        ADD_FAILURE() << n_ << " of " << tried << " " << what << " disagree with the model"
                      << " (FANTOMIO_DIFF_SEED=" << SEED << " FANTOMIO_DIFF_COUNT=" << COUNT
                      << "); the first:\n"
                      << first;
    }

  private:
    std::vector<std::string> lines_;
    uint64_t n_ = 0;
};

TEST(Differential, NumberTexts)
{
    Draw r(SEED, 1);
    Mismatches bad;
    uint64_t tried = 0;
    HostControlWord host;
    auto check = [&](uint64_t x) {
        char out[CHAINE_MAX + 8];
        std::memset(out, 0x55, sizeof out);
        const size_t n = CHAINEDENOMBRE(x, out);
        const std::string state = host_state_after();
        if (!state.empty())
            bad.add(show_double(x) + ": " + state);
        const std::string expected = model::number_text(x);
        const std::string got(out, strnlen(out, sizeof out));
        if (got != expected || n != expected.size())
            bad.add(show_double(x) + ": numtext \"" + got + "\" (returned " + std::to_string(n) +
                    "), model \"" + expected + "\"");
        tried++;
    };

    for (uint64_t x : edge_doubles())
        check(x);
    for (uint64_t i = 0; i < COUNT; i++)
        check(random_double(r));
    bad.report("doubles", tried);
}

/* The powers of ten of the conversions' table against MPFR: each entry is
   the product that multiplying 1 by ten, rounded to 64 bits each time,
   forms; its residue is within 2^-20 of the true power's relative distance
   from it (2^-40 of the power: what the long runs of digits rely on). */
TEST(Differential, PowersOfTenAndTheirResidues)
{
    mpfr_t chain, exact, entry, rel;
    mpfr_inits2(64, chain, entry, (mpfr_ptr)0);
    mpfr_inits2(1300, exact, rel, (mpfr_ptr)0);
    mpfr_set_ui(chain, 1, MPFR_RNDN);
    mpfr_set_ui(exact, 1, MPFR_RNDN);
    for (int n = 0; n <= POW10_LAST; n++) {
        mpfr_set_ld(entry, POW10.p[n], MPFR_RNDN);
        ASSERT_TRUE(mpfr_equal_p(entry, chain)) << "10^" << n;
        mpfr_sub(rel, exact, entry, MPFR_RNDN);
        mpfr_div(rel, rel, entry, MPFR_RNDN);
        const double want = mpfr_get_d(rel, MPFR_RNDN), got = POW10.residue[n];
        EXPECT_LE(std::fabs(got - want), std::fabs(want) * 0x1p-20 + 0x1p-104)
            << "residue of 10^" << n;
        mpfr_mul_ui(chain, chain, 10, MPFR_RNDN);
        mpfr_mul_ui(exact, exact, 10, MPFR_RNDN);
    }
    mpfr_clears(chain, exact, entry, rel, (mpfr_ptr)0);
}

TEST(Differential, TextsReadAsNumbers)
{
    Draw r(SEED, 2);
    Mismatches bad;
    uint64_t tried = 0;
    HostControlWord host;
    auto compare = [&](const char *how, const std::string &t, uint64_t got, model::Reading want) {
        tried++;
        const std::string state = host_state_after();
        if (!state.empty())
            bad.add(std::string(how) + " " + show_text(t) + ": " + state);
        if (want.defined && got != want.bits)
            bad.add(std::string(how) + " " + show_text(t) + ": numtext " + show_double(got) +
                    ", model " + show_double(want.bits));
    };
    auto check = [&](const std::string &t) {
        compare("NOMBREDECHAINE", t, NOMBREDECHAINE(t.data(), t.size()),
                model::read_text(t.data(), t.size()));
        compare("NOMBREDUTEXTE", t, NOMBREDUTEXTE(t.c_str()), model::read_host_text(t.c_str()));
    };

    for (const std::string &t : edge_texts())
        check(t);
    compare("NOMBREDUTEXTE", "(null)", NOMBREDUTEXTE(nullptr), model::read_host_text(nullptr));
    for (uint64_t i = 0; i < COUNT; i++)
        check(random_text(r));
    Draw classes(SEED, 3);
    for (uint64_t i = 0; i < COUNT; i++)
        check(class_text(classes));
    bad.report("readings of texts", tried);
}

/* The channel of a text read for it alone is that of the text's number,
   the model's where it has one, and always the one the library reads
   (beyond the range, an infinity or a zero: channel 0). */
TEST(Differential, ChannelsOfTexts)
{
    Mismatches bad;
    uint64_t tried = 0;
    HostControlWord host;
    auto check = [&](const std::string &t) {
        tried++;
        const int32_t got = channel_of_f64(channel_number_of_text(t.c_str()));
        const std::string state = host_state_after();
        if (!state.empty())
            bad.add("channel of " + show_text(t) + ": " + state);
        const model::Reading want = model::read_host_text(t.c_str());
        const int32_t read = channel_of_f64(NOMBREDUTEXTE(t.c_str()));
        if ((want.defined && got != channel_of_f64(want.bits)) || got != read)
            bad.add("channel of " + show_text(t) + ": " + std::to_string(got) +
                    ", of the model's " + (want.defined ? show_double(want.bits) : "open value") +
                    " " + std::to_string(want.defined ? channel_of_f64(want.bits) : read));
    };
    for (const std::string &t : edge_texts())
        check(t);
    EXPECT_EQ(channel_number_of_text(nullptr), 0u);
    Draw texts(SEED, 2), classes(SEED, 3), halves(SEED, 4);
    for (uint64_t i = 0; i < COUNT; i++) {
        check(random_text(texts));
        check(class_text(classes));
        check(half_text(halves));
    }
    bad.report("channels of texts", tried);
}

/* Beyond the range the model leaves the result open; the library gives an
   infinity above it and a zero below, with the text's sign, whatever the
   host's control word. */
TEST(Differential, TextsBeyondTheRange)
{
    // clang-format off
    static const struct { const char *text; uint64_t bits; } cases[] = {
        {"1e400", 0x7FF0000000000000ull},          {"-1e400", 0xFFF0000000000000ull},
        {"1.8e308", 0x7FF0000000000000ull},        {"-17976931348623159e292", 0xFFF0000000000000ull},
        {"1e9999999999", 0x7FF0000000000000ull},   {"0.0000001e316", 0x7FF0000000000000ull},
        {"1e-400", 0},                             {"-1e-99999", 0x8000000000000000ull},
        {"00000000000000000000000e999", 0},       {"-0.00000000000000000000000e-999", 0x8000000000000000ull},
        {"1e4933", 0x7FF0000000000000ull},         {"123456789012345678901234567890e-360", 0},
    };
    // clang-format on
    HostControlWord host;
    for (const auto &c : cases) {
        EXPECT_EQ(show_double(NOMBREDUTEXTE(c.text)), show_double(c.bits)) << c.text;
        EXPECT_EQ(host_state_after(), "") << c.text;
    }
}

}   // namespace
