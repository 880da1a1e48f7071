/*
 * fantomio-coverage.exe DLL CORPUS_DIR: every fallback of the i686 code
 * shown to run.  DLL is FANTOMIO.dll built with its fallback markers
 * counting (tests/coverage/dll.cpp); CORPUS_DIR the differential corpus
 * that the build machine's model wrote (tests/diff/corpus.h).
 *
 * Under each host control word below: every case of the corpus that has a
 * text goes through sadstr("0", TEXT), which must answer the model's
 * number text and leave its value in the output memory, and through
 * sbstr("0", TEXT), which reads it for the whole state it rounds to and
 * must answer that of the value as number text; channels and
 * singles that take the x87's rules and the integer ones; and a fixed
 * clock through ead(2), a present-day morning millisecond by millisecond.
 * Under a word that unmasks the denormal exception, denormal results.
 * Then every marker of the DLL must have been reached.  Prints the
 * markers with their counts and "N passed, N failed"; exit status 1 on a
 * failure.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fantomio.h"
#include "device/clock.h"
#include "fp/bits.h"
#include "tests/coverage/host_calls.h"
#include "tests/coverage/marks.h"
#include "tests/diff/corpus.h"

namespace {

using namespace host_calls;

int passed, failed;

void check(bool ok, const std::string &what)
{
    if (ok) {
        passed++;
    } else if (++failed <= 20) {
        printf("FAIL %s\n", what.c_str());
    }
}

/* The host's settings: round to nearest, to nearest with 53 bits and a
   Pascal-style host's unmasked faults, toward zero, and inexact unmasked:
   the last two keep the DLL off the x87's own rounding. */
const uint16_t CONTROL_WORDS[] = {0x037F, 0x1372, 0x0F7F, 0x035F};

#define ENTRY(name) auto name = (decltype(&::name))entry(dll, #name)
}   // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3) {
        printf("usage: fantomio-coverage DLL CORPUS_DIR\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        printf("FAIL cannot load %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    ENTRY(_csadstr);
    ENTRY(_csbstr);
    ENTRY(_crsad);
    ENTRY(_csad);
    ENTRY(_csas);
    ENTRY(_crsas);
    ENTRY(_cead);
    ENTRY(_cnsadstr);
    auto fallbacks = (int (*)(const FallbackMark **))entry(dll, "fantomio_fallbacks");
    auto fix_clock = (void (*)(const ClockReading *))entry(dll, "fantomio_fix_clock");

    const std::vector<std::string> parts = corpus::parts(argv[2]);

    /* Channels as texts, rounded to nearest, ties to even: by the x87
       where the host's word lets it, by the integer rule otherwise (0.5
       is channel 0, the analog output; 0.6, 3 and 3e9 are no channel;
       2^32 + 0.25 is channel 0).  A single read back, narrowed by the x87
       where the word rounds to nearest and masks what the narrowing of
       that value raises, by the integer rule otherwise. */
    static const struct {
        const char *channel, *written;
    } CHANNELS[] = {
        {"0.5", " 1.00000000000000E+000"},
        {"0.6", "-7.77000000000000E+002"},
        {"3", "-7.77000000000000E+002"},
        {"3e9", "-7.77000000000000E+002"},
        {"4294967296.25", " 1.00000000000000E+000"},
    };
    static const double SINGLES[] = {1.1, -77.77, 3.4028235677973366e38, 1e300, 1e-300, 1e-45};

    for (uint16_t cw : CONTROL_WORDS) {
        const std::string under = " under " + corpus::hex16(cw).substr(12);
        set_control_word(cw);
        unsigned long bad = 0, fed = 0;
        for (const std::string &part : parts) /* each read as it goes */
            corpus::each(part, [&](const corpus::Case &c) {
                if (!c.has_text)
                    return;
                fed++;
                const char *got = _csadstr("0", c.text.c_str());
                std::string state = state_after(cw);
                uint64_t value = bits_of(_crsad(0));
                bool ok = state.empty() && (c.open || (c.number == got && value == c.value));
                if (!ok && ++bad <= 5)
                    check(false, "_csadstr(\"0\", " + known::quote(c.text) + ")" + under + ": " +
                                     known::quote(got) + ", value " + corpus::hex16(value) +
                                     "; the model's " + known::quote(c.number) + ", " +
                                     corpus::hex16(c.value) + (state.empty() ? "" : "; " + state));
                int32_t ch = channel_of(double_of(value));
                const char *s = _csbstr("0", c.text.c_str());
                state = state_after(cw);
                if ((!state.empty() || whole_text(ch) != s) && ++bad <= 5)
                    check(false, "_csbstr(\"0\", " + known::quote(c.text) + ")" + under + ": " +
                                     known::quote(s) + ", the channel of " + corpus::hex16(value) +
                                     " being " + std::to_string(ch) +
                                     (state.empty() ? "" : "; " + state));
            });
        check(fed > 0, "no text in the corpus" + under);
        check(bad == 0, std::to_string(bad) + " of the corpus's cases differ" + under);

        for (const auto &ch : CHANNELS) {
            const char *got = _csadstr(ch.channel, "1");
            std::string state = state_after(cw);
            check(state.empty() && strcmp(got, ch.written) == 0,
                  std::string("_csadstr(\"") + ch.channel + "\", \"1\")" + under + ": " +
                      known::quote(got) + " " + state);
        }
        for (double v : SINGLES) {
            _csad(0, v);
            float f = _crsas(0);
            std::string state = state_after(cw);
            float want = (float)v; /* SSE: to nearest */
            check(state.empty() && bits_of(f) == bits_of(want),
                  "_crsas(0) after _csad(0, " + corpus::hex16(bits_of(v)) + ")" + under + ": " +
                      corpus::hex16(bits_of(f)) + " " + state);
        }

        unsigned long clock_bad = 0;
        for (uint32_t ms = 0; ms < marks::MORNING_MS; ms += cw == 0x037F ? 1 : 7) {
            ClockReading r = marks::morning(ms);
            fix_clock(&r);
            double v = _cead(2);
            double want = marks::MORNING_DAY + (marks::MORNING_START + ms) / 86400000.0; /* SSE */
            if ((bits_of(v) != bits_of(want) || !state_after(cw).empty()) && ++clock_bad <= 5)
                check(false, "_cead(2) at ms " + std::to_string(ms) + under + ": " +
                                 corpus::hex16(bits_of(v)) + ", expected " +
                                 corpus::hex16(bits_of(want)));
        }
        fix_clock(nullptr);
        check(clock_bad == 0, std::to_string(clock_bad) + " date-time values differ" + under);
    }
    /* Denormal results under a word that unmasks the denormal exception,
       which their own load would raise: a double's and a single's, from
       their extended form. */
    {
        const uint16_t cw = 0x037D;
        const std::string under = " under 037D";
        set_control_word(cw);
        const double dn = 1e-310;
        double got = _csad(0, dn);
        std::string state = state_after(cw);
        check(state.empty() && bits_of(got) == bits_of(dn) && bits_of(_crsad(0)) == bits_of(dn),
              "_csad(0, 1e-310) and _crsad(0)" + under + ": " + corpus::hex16(bits_of(got)) + " " +
                  state);
        const float fn = 1e-40f;
        float f = _csas(0, fn);
        state = state_after(cw);
        check(state.empty() && bits_of(f) == bits_of(fn),
              "_csas(0, 1e-40)" + under + ": " + corpus::hex16(bits_of(f)) + " " + state);
    }
    set_control_word(0x037F);

    /* A careless host's value left on the x87 stack: a name entry point
       reads its text outside the x87 work's check of the stack, and the
       reader's one division leaves the x87 to the integers.  The text has
       sixteen digits before the point, which its channel's reading leaves
       to the reader: 2^52 + 0.3, channel 0. */
    const char *name0 = _cnsadstr("0");
    __asm__ volatile("fld1");
    const char *name = _cnsadstr("4503599627370496.3");
    __asm__ volatile("fstp %st(0)");
    check(strcmp(name, name0) == 0,
          "_cnsadstr(\"4503599627370496.3\") with a value on the x87 stack: " + known::quote(name));

    const FallbackMark *first;
    int n = fallbacks(&first);
    std::vector<marks::Marker> found = marks::of(first, first + n);
    for (const marks::Marker &k : found)
        printf("%-28s %10lu  %s\n", k.name.c_str(), k.count, k.where.c_str());
    check(!found.empty(), "no fallback marker in the DLL");
    std::string missed = marks::never_reached(found);
    check(missed.empty(), "fallbacks never reached:\n" + missed);

    printf("coverage: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
