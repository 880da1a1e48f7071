/*
 * A host built as an MSVC program would be (clang in MSVC mode, lld-link,
 * no C runtime), linked with FANTOMIO.lib through include/fantomio.h, with
 * -Werror: the stdcall and cdecl families compile cleanly, and for x64,
 * where MSVC calls every family, the register family too.  (That a 32-bit
 * call of the register family stops the build is msvc_trap.py's test.)
 * Exit code: the number of failed checks.
 */
#include "fantomio.h"

#if !defined(_MSC_VER)
#error "built in MSVC mode only"
#endif

__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long);
__declspec(dllimport) int __stdcall WriteFile(void *, const void *, unsigned long, unsigned long *,
                                              void *);
__declspec(dllimport) void __stdcall ExitProcess(unsigned);

int _fltused; /* what MSVC's runtime defines when floating point is used */

static int failed;

static void say(const char *s)
{
    unsigned long n = 0, w;
    while (s[n])
        ++n;
    WriteFile(GetStdHandle((unsigned long)-11), s, n, &w, 0);
}

static int same_text(const char *a, const char *b)
{
    if (!a)
        return 0;
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

static void check(int ok, const char *what)
{
    if (!ok) {
        ++failed;
        say("FAIL ");
        say(what);
        say("\n");
    }
}

void __cdecl start(void)
{
    double v = 0.5;
    check(stdea(2) == 222, "stdea(2)");
    check(_cead(3) == 333.33, "_cead(3)");
    check(stdsad(0, v) == v && stdrsad(0) == v, "stdsad(0, 0.5), stdrsad(0)");
    check(stdsadouble(0.0, 4.5) == 4.5 && _crsadouble(0.0) == 4.5, "stdsadouble(0, 4.5)");
    check(stdeas(0) == 77.77f, "stdeas(0)");
    check(*pstdead(9) == FANTOMIO_NO_CHANNEL_REAL, "*pstdead(9)");
    check(*pceas(3) == 333.33f, "*pceas(3)");
    check(same_text(titreparamdouble(1.0), "Appareil fictif"), "titreparamdouble(1.0)");
    check(same_text(_cnsbstr("1"), "relais B"), "_cnsbstr(\"1\")");
    check(same_text(stdeadstr("3"), " 3.33330000000000E+002"), "stdeadstr(\"3\")");
#if defined(_WIN64) /* every family is the x64 convention, which MSVC calls */
    check(ea(2) == 222 && nsb(1)[0] == 'r', "ea(2), nsb(1)");
    check(sadouble(0.0, 6.5) == 6.5 && rsadouble(0.0) == 6.5, "sadouble(0.0, 6.5)");
    check(fantomio_sbdouble(3.0, 1.0) == 1.0 && rsb(3) == 1, "fantomio_sbdouble(3.0, 1.0)");
    check(*psad(0, &v) == v && rsad(0) == v, "psad(0, &0.5)");
#endif
    say(failed ? "msvc host: failed\n" : "msvc host: passed\n");
    ExitProcess((unsigned)failed);
}
