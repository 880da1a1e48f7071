/*
 * fantomio-diff-dll.exe DLL CORPUS_DIR: the differential corpus through
 * the text entry points of FANTOMIO.dll itself, the i686 code that hosts
 * load.  CORPUS_DIR holds the parts that the build machine's model wrote
 * (tests/diff/corpus.h), each read as it goes.
 *
 * Under each host control word below (round to nearest with 64-bit
 * precision, and a Pascal-style host's, which unmasks invalid,
 * zero-divide and overflow), every case of the corpus that has a text goes
 * through sadstr("0", TEXT), stdcall and cdecl in turn: the entry point
 * must answer the model's number text and leave its value in the output
 * memory (read back with rsad), with the host's control word as it was and
 * no fault pending.  The same text then goes in as a channel and as a
 * relay's state, which the entry points read for the whole number they
 * round to alone: sbstr("0", TEXT) must answer that number, the channel
 * of the value read back (to nearest, ties to even, its low 32 bits; 0
 * beyond 2^63), as number text, and one more entry point in turn, each
 * family in turn, must answer as its real-indexed entry point does on that
 * value (the clock's channels of eadstr excepted).  Prints the count of
 * cases and mismatches of each part and control word, the first
 * mismatches in full, and
 * "diff-dll: N passed, N failed" (a check per part and control word); exit
 * status 1 on a mismatch.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fantomio.h"
#include "fp/bits.h"
#include "tests/coverage/host_calls.h"
#include "tests/diff/corpus.h"

namespace {

using namespace host_calls;

const uint16_t CONTROL_WORDS[] = {0x037F, 0x1332, 0x1372};

#define ENTRY(name) auto name = (decltype(&::name))entry(dll, #name)

}   // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3) {
        printf("usage: fantomio-diff-dll DLL CORPUS_DIR\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        printf("FAIL cannot load %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    auto std_sadstr = (decltype(&::stdsadstr))entry(dll, "stdsadstr");
    auto c_sadstr = (decltype(&::_csadstr))entry(dll, "_csadstr");
    auto c_rsad = (decltype(&::_crsad))entry(dll, "_crsad");
    ENTRY(stdeadstr);
    ENTRY(_ceadstr);
    ENTRY(stdneadstr);
    ENTRY(_cneadstr);
    ENTRY(stdsadstr);
    ENTRY(_csadstr);
    ENTRY(stdnsadstr);
    ENTRY(_cnsadstr);
    ENTRY(stdebstr);
    ENTRY(_cebstr);
    ENTRY(stdnebstr);
    ENTRY(_cnebstr);
    ENTRY(stdsbstr);
    ENTRY(_csbstr);
    ENTRY(stdnsbstr);
    ENTRY(_cnsbstr);
    ENTRY(stdneadouble);
    ENTRY(stdnsadouble);
    ENTRY(stdnebdouble);
    ENTRY(stdnsbdouble);
    const std::string ANALOG = " 3.33330000000000E+002", NONE_REAL = "-7.77000000000000E+002",
                      NONE_INT = " 7.77000000000000E+002", ONE = whole_text(1);

    /* One text entry point, the family by std_, on text; what it answered
       against what its real-indexed entry point gives for the channel
       c of the value v, or "" where they agree. */
    auto one_more = [&](unsigned which, bool std_, const char *text, double v,
                        int32_t c) -> std::string {
        std::string got, want, name;
        switch (which) {
        case 0:
            name = "eadstr";
            if (c >= 0 && c <= 2) /* the clock */
                return "";
            got = std_ ? stdeadstr(text) : _ceadstr(text);
            want = c == 3 ? ANALOG : NONE_REAL;
            break;
        case 1:
            name = "sadstr";
            got = std_ ? stdsadstr(text, "1") : _csadstr(text, "1");
            want = c == 0 ? ONE : NONE_REAL;
            break;
        case 2:
            name = "ebstr";
            got = std_ ? stdebstr(text) : _cebstr(text);
            want = c == 0 || c == 1 ? whole_text(c) : NONE_INT;
            break;
        case 3:
            name = "sbstr";
            got = std_ ? stdsbstr(text, "1") : _csbstr(text, "1");
            want = c >= 0 && c <= 3 ? ONE : NONE_INT;
            break;
        default: {
            /* The names: the very pointers of the real-indexed entry's. */
            static const char *const NAMES[] = {"neadstr", "nsadstr", "nebstr", "nsbstr"};
            name = NAMES[which - 4];
            const char *p = nullptr, *q = nullptr;
            switch (which) {
            case 4: p = std_ ? stdneadstr(text) : _cneadstr(text), q = stdneadouble(v); break;
            case 5: p = std_ ? stdnsadstr(text) : _cnsadstr(text), q = stdnsadouble(v); break;
            case 6: p = std_ ? stdnebstr(text) : _cnebstr(text), q = stdnebdouble(v); break;
            default: p = std_ ? stdnsbstr(text) : _cnsbstr(text), q = stdnsbdouble(v); break;
            }
            if (p == q)
                return "";
            got = known::quote(p ? p : "(null)");
            want = known::quote(q ? q : "(null)");
            return std::string(std_ ? "std" : "_c") + name + "(" + known::quote(text) +
                   "): " + got + ", the real-indexed entry's " + want;
        }
        }
        if (got == want)
            return "";
        return std::string(std_ ? "std" : "_c") + name + "(" + known::quote(text) +
               "): " + known::quote(got) + ", expected " + known::quote(want);
    };

    int passed = 0, failed = 0, shown = 0;
    try {
        for (const std::string &part : corpus::parts(argv[2]))
            for (uint16_t cw : CONTROL_WORDS) {
                const std::string under = " under " + corpus::hex16(cw).substr(12);
                uint64_t bad = 0, fed = 0;
                set_control_word(cw);
                uint64_t n = corpus::each(part, [&](const corpus::Case &c) {
                    if (!c.has_text)
                        return;
                    bool std_ = fed++ & 1;
                    const char *text = c.text.c_str();
                    const char *got = std_ ? std_sadstr("0", text) : c_sadstr("0", text);
                    std::string state = state_after(cw);
                    uint64_t value = bits_of(c_rsad(0));
                    std::string wrong;
                    if (!state.empty() || !(c.open || (c.number == got && value == c.value)))
                        wrong = std::string(std_ ? "stdsadstr" : "_csadstr") + "(\"0\", " +
                                known::quote(c.text) + "): " + known::quote(got) + ", value " +
                                corpus::hex16(value) + "; the model's " + known::quote(c.number) +
                                ", " + corpus::hex16(c.value) + (state.empty() ? "" : "; " + state);
                    /* The value the DLL read, the model's where it has one. */
                    double v = double_of(value);
                    int32_t ch = channel_of(v);
                    if (wrong.empty()) {
                        const char *s = std_ ? stdsbstr("0", text) : _csbstr("0", text);
                        state = state_after(cw);
                        if (!state.empty() || whole_text(ch) != s)
                            wrong = std::string(std_ ? "stdsbstr" : "_csbstr") + "(\"0\", " +
                                    known::quote(c.text) + "): " + known::quote(s) +
                                    ", the channel of " + corpus::hex16(value) + " being " +
                                    std::to_string(ch) + (state.empty() ? "" : "; " + state);
                    }
                    if (wrong.empty()) {
                        unsigned which = (unsigned)(fed >> 1) % 8;
                        wrong = one_more(which, (fed >> 4) & 1, text, v, ch);
                        state = state_after(cw);
                        if (!state.empty())
                            wrong += "entry " + std::to_string(which) + " on " +
                                     known::quote(c.text) + ": " + state;
                    }
                    if (wrong.empty())
                        return;
                    if (++bad, ++shown <= 20)
                        printf("FAIL %s%s\n", wrong.c_str(), under.c_str());
                });
                set_control_word(0x037F);
                printf("%s%s: %llu cases, %llu texts fed, %llu mismatches\n", part.c_str(),
                       under.c_str(), (unsigned long long)n, (unsigned long long)fed,
                       (unsigned long long)bad);
                if (bad == 0 && fed > 0)
                    passed++;
                else
                    failed++;
            }
    } catch (const std::exception &e) {
        printf("FAIL %s\n", e.what());
        failed++;
    }
    printf("diff-dll: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
