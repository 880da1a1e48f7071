/*
 * fantomio-corpus64.exe DLL CORPUS_DIR: the differential corpus that the
 * build machine's model wrote (tests/diff/corpus.h) through the 64-bit
 * DLL's text entry points.  Every case that has a text goes through
 * _csadstr("0", TEXT), which must answer the model's number text and leave
 * its value in the output memory (_crsad(0), bit for bit from XMM0).  The
 * cases take the host states below in turn, and after every call the MXCSR
 * (flags too) and the x87 control word must be as the host set them, with
 * no unmasked x87 fault pending.  The corpus is read as it goes, case by case.
 * Prints what differed (the first few), the count of cases of each part
 * and "N passed, N failed"; exit status 1 on a failure.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fp/bits.h"
#include "tests/diff/corpus.h"

namespace {

int passed, failed;

void check(bool ok, const std::string &what)
{
    if (ok) {
        passed++;
    } else if (++failed <= 20) {
        printf("FAIL %s\n", what.c_str());
    }
}

/* A 64-bit host's rounding state is its MXCSR: to nearest as runtimes
   leave it, down, up and toward zero, and every exception unmasked; the x87
   beside it at the 53-bit precision that x64 runtimes commonly leave, at
   64 and 24 bits, rounding toward zero, and with faults unmasked. */
struct HostState {
    uint32_t mxcsr;
    uint16_t cw;
};
const HostState STATES[] = {
    {0x1F80, 0x027F}, {0x3F80, 0x037F}, {0x5F80, 0x007F}, {0x7F80, 0x0F7F}, {0x0000, 0x0272},
};

void set_state(const HostState &s)
{
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(s.cw), "m"(s.mxcsr) : "memory");
}

/* After a call: the host's state as it was, no x87 fault pending (Wine sets
   the reserved bit 6 of the control word in system calls: the defined
   bits). */
std::string state_after(const HostState &s)
{
    uint32_t mxcsr;
    uint16_t cw, sw;
    __asm__ volatile("stmxcsr %0\n\tfnstcw %1\n\tfnstsw %2" : "=m"(mxcsr), "=m"(cw), "=m"(sw));
    std::string wrong;
    if (mxcsr != s.mxcsr)
        wrong += " MXCSR " + corpus::hex16(mxcsr).substr(12);
    if ((cw & 0x1F3F) != (s.cw & 0x1F3F))
        wrong += " control word " + corpus::hex16(cw).substr(12);
    if (sw & ~cw & 0x3F)
        wrong += " pending x87 faults " + corpus::hex16(sw & ~cw & 0x3F).substr(14);
    return wrong;
}

std::string state_name(const HostState &s)
{
    return "MXCSR " + corpus::hex16(s.mxcsr).substr(12) + ", cw " + corpus::hex16(s.cw).substr(12);
}

}   // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3) {
        printf("usage: fantomio-corpus64 DLL CORPUS_DIR\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        printf("FAIL cannot load %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    auto csadstr =
        (const char *(*)(const char *, const char *))(void *)GetProcAddress(dll, "_csadstr");
    auto crsad = (double (*)(int))(void *)GetProcAddress(dll, "_crsad");
    if (!csadstr || !crsad) {
        printf("FAIL _csadstr or _crsad is not exported\n");
        return 1;
    }

    const HostState DEFAULT = STATES[0];
    unsigned long long total = 0;
    for (const std::string &part : corpus::parts(argv[2])) {
        unsigned long long n = 0, with_text = 0, bad = 0;
        corpus::each(part, [&](const corpus::Case &c) {
            ++n;
            if (!c.has_text)
                return;
            const HostState &s = STATES[with_text++ % (sizeof STATES / sizeof *STATES)];
            set_state(s);
            const char *got = csadstr("0", c.text.c_str());
            std::string state = state_after(s);
            uint64_t value = bits_of(crsad(0));
            if (state.empty())
                state = state_after(s);
            set_state(DEFAULT);
            bool ok = state.empty() && (c.open || (c.number == got && value == c.value));
            if (!ok && ++bad <= 5)
                check(false, "_csadstr(\"0\", " + known::quote(c.text) + ") under " +
                                 state_name(s) + ": " + known::quote(got) + ", value " +
                                 corpus::hex16(value) + "; the model's " + known::quote(c.number) +
                                 ", " + corpus::hex16(c.value) +
                                 (state.empty() ? "" : ";" + state));
        });
        printf("%s: %llu cases, %llu through the text entry points\n", part.c_str(), n, with_text);
        check(with_text > 0, part + ": no case with a text");
        check(bad == 0, part + ": " + std::to_string(bad) + " of its cases differ");
        total += with_text;
    }
    printf("corpus64: %llu cases, %d passed, %d failed\n", total, passed, failed);
    return failed ? 1 : 0;
}
