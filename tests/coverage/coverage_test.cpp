// Every fallback of the core is shown to run.  The differential corpus
// (tests/diff/corpus.h: the fixtures, the edge cases, the inputs of
// tests/fixtures/fallbacks.tsv and the seeds' draws) goes through both
// conversions, and a fixed clock through the date-time value, for every
// millisecond of a stretch of a present-day morning; then every fallback
// marker of the core (fp/coverage.h) must have been reached.  The
// conversions' answers are held against the model's on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/clock.h"
#include "exports/channel.h"
#include "numtext/numtext.h"
#include "tests/coverage/marks.h"
#include "tests/diff/corpus.h"

extern "C" {
/* The linker frames the section of the records. */
extern FallbackMark __start_fantomio_fallbacks[], __stop_fantomio_fallbacks[];
}

namespace {

/* The corpus's cases through NOMBREDUTEXTE, channel_number_of_text and
   CHAINEDENOMBRE; the number of answers that differ from the model's (a
   channel from that of the text's number), the first few reported. */
unsigned long feed(const std::vector<corpus::Case> &cases, const std::string &file)
{
    unsigned long bad = 0;
    for (const corpus::Case &c : cases) {
        if (c.has_text) {
            f64 r = NOMBREDUTEXTE(c.text.c_str());
            if (!c.open && r != c.value && ++bad <= 5)
                ADD_FAILURE() << file << ": " << known::quote(c.text) << " reads as "
                              << corpus::hex16(r) << ", the model's " << corpus::hex16(c.value);
            int32_t ch = channel_of_f64(channel_number_of_text(c.text.c_str()));
            if (ch != channel_of_f64(r) && ++bad <= 5)
                ADD_FAILURE() << file << ": " << known::quote(c.text) << " is channel " << ch
                              << ", its number's " << channel_of_f64(r);
        }
        if (!c.open) {
            char out[CHAINE_MAX];
            CHAINEDENOMBRE(c.value, out);
            if (c.number != out && ++bad <= 5)
                ADD_FAILURE() << file << ": " << corpus::hex16(c.value) << " is written \"" << out
                              << "\", the model's \"" << c.number << "\"";
        }
    }
    return bad;
}

ClockReading fixed;
ClockReading fixed_reading() { return fixed; }

void set_control_word(uint16_t cw) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

TEST(Fallbacks, EveryOneIsReached)
{
    /* Under the default control word, and under one that unmasks the
       inexact exception, where the x87 cannot make the reader's one
       division. */
    for (uint16_t cw : {0x037F, 0x035F}) {
        set_control_word(cw);
        for (const std::string &file : corpus::parts(CORPUS_DIR)) {
            std::vector<corpus::Case> cases = corpus::read(file);
            EXPECT_FALSE(cases.empty()) << file;
            EXPECT_EQ(feed(cases, file), 0u) << file << " under " << std::hex << cw;
        }
    }
    set_control_word(0x037F);

    /* A careless host's value left on the x87 stack: the one division
       leaves the x87 to the integers; a subnormal value, which the x86-64
       integer steps leave to the x87, is read as on an empty stack. */
    __asm__ volatile("fld1");
    f64 r = NOMBREDUTEXTE("0.3");
    f64 tiny = NOMBREDUTEXTE("1e-310");
    __asm__ volatile("fstp %st(0)");
    EXPECT_EQ(r, 0x3FD3333333333333ull);
    EXPECT_EQ(tiny, NOMBREDUTEXTE("1e-310"));

    clock_source(fixed_reading);
    for (uint32_t ms = 0; ms < marks::MORNING_MS; ms++) {
        fixed = marks::morning(ms);
        f64 v;
        DATEFRACTIONDEJOUR(&v);
    }
    clock_source(nullptr);

    std::vector<marks::Marker> found =
        marks::of(__start_fantomio_fallbacks, __stop_fantomio_fallbacks);
    EXPECT_FALSE(found.empty()) << "no fallback marker in the core";
    std::string missed = marks::never_reached(found);
    EXPECT_TRUE(missed.empty()) << "fallbacks never reached:\n" << missed;
    for (const marks::Marker &k : found)
        printf("%-28s %10lu  %s\n", k.name.c_str(), k.count, k.where.c_str());
}

}   // namespace
