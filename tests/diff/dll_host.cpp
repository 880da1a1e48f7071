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
 * no fault pending.  Prints the count of cases and mismatches of each part
 * and control word, the first mismatches in full, and
 * "diff-dll: N passed, N failed" (a check per part and control word); exit
 * status 1 on a mismatch.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "fantomio.h"
#include "fp/bits.h"
#include "tests/coverage/host_calls.h"
#include "tests/diff/corpus.h"

namespace {

using namespace host_calls;

const uint16_t CONTROL_WORDS[] = {0x037F, 0x1332, 0x1372};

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
                    const char *got =
                        std_ ? std_sadstr("0", c.text.c_str()) : c_sadstr("0", c.text.c_str());
                    std::string state = state_after(cw);
                    uint64_t value = bits_of(c_rsad(0));
                    if (state.empty() && (c.open || (c.number == got && value == c.value)))
                        return;
                    if (++bad, ++shown <= 20)
                        printf("FAIL %s(\"0\", %s)%s: %s, value %s; the model's %s, %s%s\n",
                               std_ ? "stdsadstr" : "_csadstr", known::quote(c.text).c_str(),
                               under.c_str(), known::quote(got).c_str(),
                               corpus::hex16(value).c_str(), known::quote(c.number).c_str(),
                               corpus::hex16(c.value).c_str(),
                               state.empty() ? "" : ("; " + state).c_str());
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
