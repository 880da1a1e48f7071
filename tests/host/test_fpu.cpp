// Floating-point independence: every entry point that takes or gives a
// double or a single, called under every x87 control word and MXCSR in the
// matrix below, gives the bits it gives under the default state, leaves the
// control registers alone and leaves no unmasked exception pending.
#include <math.h>

#include <vector>

#include "tests/host/clock.h"
#include "tests/host/faults.h"
#include "tests/host/invoke.h"

namespace {

HMODULE dll;

const uint64_t TWO31 = 0x41E0000000000000ull, TWO32 = 0x41F0000000000000ull;
const uint64_t TWO63 = 0x43E0000000000000ull, NTWO63 = 0xC3E0000000000000ull;
const uint64_t BELOW_TWO63 = 0x43DFFFFFFFFFFFFFull; /* 2^63 - 1024 */

/* Doubles that psad reads through its pointer. */
const double PS_SNAN = dval(SNAN_D), PS_DENORM = dval(DENORM), PS_NEG0 = dval(NEG0);
const double PS_BIG = 1e308, PS_HALF = 0.5;

/* Host state around one call. */
struct FpState {
    uint16_t cw;
    uint32_t mxcsr;
};

/* 0x1332 and 0x1330: Pascal-style words, the second with the denormal
   exception unmasked too. */
const uint16_t CWS[] = {0x027F, 0x037F, 0x1332, 0x1330, 0x007F, 0x0F7F, 0x077F, 0x0B7F};
const uint32_t MXCSRS[] = {0x1F80, 0x0000, 0x9FC0, 0x7F80, 0x3F80, 0x5F80, 0x6000};
const FpState DEFAULT_STATE = {0x027F, 0x1F80};

inline void load_state(const FpState &s)
{
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(s.cw), "m"(s.mxcsr) : "memory");
}

/* Back to a clean default: empty stack, no flags. */
inline void reset_state(void)
{
    __asm__ volatile("fninit" : : : "memory");
    load_state(DEFAULT_STATE);
}

/* An x87 instruction that raises whatever exception is left pending. */
inline void probe_pending(void)
{
    __asm__ volatile("fwait\n\tfld1\n\tfstp %%st(0)\n\tfwait" : : : "memory");
}

/* ------------------------------------------------------------------ */
/* The table. */

enum How { REC, EQ }; /* REC: as under the default state; EQ: also this value */

struct Case {
    const char *op;
    uint64_t argv[2];
    How how;
    uint64_t
        want; /* EQ: an integer, or a double's bits; for a single result, the single's value widened */
    Clock clock;
    const char *text; /* EQ of a name: the name */
};

// clang-format off
#define R(op, ...) {op, {__VA_ARGS__}, REC, 0, NOCLOCK, nullptr}
#define E(op, want, ...) {op, {__VA_ARGS__}, EQ, want, NOCLOCK, nullptr}
#define N(op, name, ...) {op, {__VA_ARGS__}, EQ, 0, NOCLOCK, name}
#define C(op, clk, ...) {op, {__VA_ARGS__}, REC, 0, clk, nullptr}
// clang-format on

const uint64_t M777 = 0xC088480000000000ull;              /* -777.0 */
uint64_t WS(float f) { return widened_single(fbits(f)); } /* a single's value as double bits */
const char *const TITRE = "Appareil fictif";
const char *const DETAIL =
    "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012";

std::vector<Case> make_table(void)
{
    // clang-format off
    std::vector<Case> t = {
        /* the double view of the analog inputs, and ea's clock channels */
        C("ead", SEC, I(0)), C("ead", DAYSEC, I(1)), C("ead", DATETIME, I(2)),
        E("ead", D(333.33), I(3)), E("ead", M777, I(4)), E("ead", M777, I(-1)),
        C("ea", SEC, I(0)), C("ea", DAYSEC, I(1)),
        /* channel numbers as doubles */
        C("eadouble", SEC, D(0.5)), C("eadouble", DATETIME, D(1.5)), C("eadouble", DATETIME, D(2.5)),
        C("eadouble", SEC, D(-0.5)), E("eadouble", M777, D(-1.5)), E("eadouble", D(333.33), D(3.49999)),
        E("eadouble", M777, D(3.5)), C("eadouble", SEC, TWO32), C("eadouble", DAYSEC, D(4294967297.0)),
        C("eadouble", DATETIME, D(4294967298.0)), E("eadouble", M777, D(4294967295.0)),
        E("eadouble", M777, TWO31), C("eadouble", SEC, QNAN), C("eadouble", SEC, SNAN_D),
        C("eadouble", SEC, NQNAN), C("eadouble", SEC, PINF), C("eadouble", SEC, NINF),
        C("eadouble", SEC, TWO63), C("eadouble", SEC, NTWO63), E("eadouble", M777, BELOW_TWO63),
        C("eadouble", SEC, D(1e300)), C("eadouble", SEC, DENORM), C("eadouble", SEC, NEG0),
        N("neadouble", "date (fraction de jour)", D(2.5)), N("neadouble", "seconde dans min", D(0.5)),
        N("neadouble", "seconde dans min", SNAN_D), N("neadouble", "", TWO31),
        N("neadouble", "seconde dans jour", D(4294967297.0)),
        N("nsadouble", "SA fictive", D(0.4)), N("nsadouble", "", D(0.6)), N("nsadouble", "SA fictive", QNAN),
        N("nsadouble", "SA fictive", D(-0.5)),
        N("nebdouble", "EB fictive 0", D(0.5)), N("nebdouble", "", D(1.5)),
        N("nebdouble", "EB fictive 1", D(4294967297.0)), N("nebdouble", "EB fictive 0", PINF),
        N("nsbdouble", "relais D", D(3.0)), N("nsbdouble", "relais C", D(2.5)), N("nsbdouble", "", D(3.5)),
        N("nsbdouble", "relais A", D(1e300)),
        E("ebdouble", D(0.0), D(0.5)), E("ebdouble", D(777.0), D(1.5)), E("ebdouble", D(1.0), D(4294967297.0)),
        E("ebdouble", D(0.0), SNAN_D), E("ebdouble", D(0.0), NINF), E("ebdouble", D(777.0), D(4294967295.0)),
        E("ebdouble", D(0.0), TWO63), E("ebdouble", D(1.0), D(1.49999)),
        /* whole parts of 32 bits and more: ties to even, the low 32 bits of
           either sign */
        E("ebdouble", D(0.0), D(4294967296.5)), E("ebdouble", D(1.0), D(4294967296.75)),
        E("ebdouble", D(777.0), D(4294967297.5)), E("ebdouble", D(1.0), D(4503599627370497.0)),
        E("ebdouble", D(1.0), D(-4294967295.0)), E("ebdouble", D(777.0), D(-4294967297.0)),
        N("nebdouble", "EB fictive 0", D(4294967296.5)), N("nebdouble", "EB fictive 1", D(4294967296.75)),
        N("nebdouble", "", D(4294967297.5)), N("nebdouble", "EB fictive 1", D(4503599627370497.0)),
        N("nebdouble", "EB fictive 1", D(-4294967295.0)), N("nebdouble", "", D(-4294967297.0)),
        /* relays through doubles, each write read back */
        E("sbdouble", D(1.0), D(0.0), D(0.6)), E("rsbdouble", D(1.0), D(0.0)),
        E("sbdouble", D(2.0), D(0.0), D(1.5)), E("rsbdouble", D(0.0), D(0.0)),
        E("sbdouble", D(1.0), D(0.0), D(0.6)), E("sbdouble", D(0.0), D(0.0), D(0.4)), E("rsbdouble", D(0.0), D(-0.4)),
        E("sbdouble", D(-1.0), D(1.0), D(4294967295.0)), E("rsbdouble", D(0.0), D(1.0)),
        E("sbdouble", D(1.0), D(2.5), D(1.0)), E("rsbdouble", D(1.0), D(2.0)),
        E("sbdouble", D(1.0), D(3.0), D(4294967297.0)), E("rsbdouble", D(1.0), D(3.0)),
        E("sbdouble", D(0.0), D(3.0), SNAN_D), E("rsbdouble", D(0.0), D(3.0)),
        E("sbdouble", D(777.0), D(4.0), D(1.0)), E("rsbdouble", D(777.0), D(4.0)),
        E("sbdouble", D(0.0), QNAN, PINF), E("rsbdouble", D(0.0), NQNAN),
        /* the double analog output through doubles */
        E("sadouble", D(12.75), D(0.0), D(12.75)), E("rsadouble", D(12.75), D(0.0)),
        E("sadouble", SNAN_Q, TWO32, SNAN_D), E("rsadouble", SNAN_Q, D(0.4)),
        E("sadouble", DENORM, D(0.5), DENORM), E("rsadouble", DENORM, D(-0.5)),
        E("sadouble", M777, D(1.0), D(1.0)), E("rsadouble", DENORM, SNAN_D),
        E("sadouble", NEG0, QNAN, NEG0), E("rsadouble", NEG0, D(0.0)),
        E("sadouble", D(1e308), D(-0.5), D(1e308)), E("rsadouble", D(1e308), NTWO63),
        E("rsadouble", M777, D(1.5)),
        /* the double analog output in every family: a signalling NaN comes
           back as a double result does (quiet from the x87), a denormal,
           -0.0 and 1e308 bit for bit */
        E("sad", SNAN_Q, I(0), SNAN_D), E("rsad", SNAN_Q, I(0)), E("rsas", QNAN, I(0)),
        E("sad", DENORM, I(0), DENORM), E("rsad", DENORM, I(0)), E("rsas", D(0.0), I(0)),
        E("sad", NEG0, I(0), NEG0), E("rsad", NEG0, I(0)), E("rsas", NEG0, I(0)),
        E("sad", D(1e308), I(0), D(1e308)), E("rsad", D(1e308), I(0)), E("rsas", PINF, I(0)),
        E("sad", M777, I(1), SNAN_D), E("sad", M777, I(-1), D(2.5)), E("rsad", D(1e308), I(0)),
        E("rsad", M777, I(1)), E("sad", PINF, I(0), PINF), E("sad", NQNAN, I(0), NQNAN),
        E("rsad", NQNAN, I(0)), E("rsas", NQNAN, I(0)),
        /* narrowing to single: to nearest, ties to even, overflow to infinity */
        E("sad", D(333.33), I(0), D(333.33)), E("rsas", WS(333.33f), I(0)),
        E("sad", D(0.1), I(0), D(0.1)), E("rsas", WS(0.1f), I(0)),
        E("sad", D(1e300), I(0), D(1e300)), E("rsas", PINF, I(0)),
        E("sad", D(-1e300), I(0), D(-1e300)), E("rsas", NINF, I(0)),
        E("sad", M777, I(0), M777), E("rsas", WS(-777.0f), I(0)),
        E("sad", D(3.4028234663852886e38), I(0), D(3.4028234663852886e38)),
        E("rsas", D(3.4028234663852886e38), I(0)),
        E("sad", D(3.4028235677973366e38), I(0), D(3.4028235677973366e38)), E("rsas", PINF, I(0)),
        E("sad", 0x47EFFFFEF0000001ull, I(0), 0x47EFFFFEF0000001ull), E("rsas", 0x47EFFFFF00000000ull, I(0)),
        E("sad", 0x47EFFFFF0FFFFFFFull, I(0), 0x47EFFFFF0FFFFFFFull), E("rsas", 0x47EFFFFF00000000ull, I(0)),
        E("sad", D(-1e39), I(0), D(-1e39)), E("rsas", NINF, I(0)),
        E("sad", D(1.0000000596046448), I(0), D(1.0000000596046448)), E("rsas", D(1.0), I(0)),
        E("sad", D(1.0000001788139343), I(0), D(1.0000001788139343)),
        E("rsas", D(1.0000002384185791), I(0)),
        E("sad", D(ldexp(1.0, -150)), I(0), D(ldexp(1.0, -150))), E("rsas", D(0.0), I(0)),
        E("sad", D(ldexp(2.5, -149)), I(0), D(ldexp(2.5, -149))), E("rsas", D(ldexp(2.0, -149)), I(0)),
        E("sad", D(ldexp(3.5, -149)), I(0), D(ldexp(3.5, -149))), E("rsas", D(ldexp(4.0, -149)), I(0)),
        E("sad", D(1e-50), I(0), D(1e-50)), E("rsas", D(0.0), I(0)),
        E("rsas", WS(-777.0f), I(1)),
        /* single precision in and out */
        E("eas", WS(77.77f), I(0)), E("eas", WS(77.77f), I(3)), E("eas", WS(77.77f), I(-5)),
        E("sas", D(1.5), I(0), F(1.5f)), E("rsad", D(1.5), I(0)),
        E("sas", 0x7FF8000020000000ull, I(0), F_SNAN), E("rsad", returned(0x7FF0000020000000ull), I(0)),
        E("sas", D(ldexp(1.0, -149)), I(0), 0x00000001), E("rsad", D(ldexp(1.0, -149)), I(0)),
        E("sas", D(3.4028234663852886e38), I(0), 0x7F7FFFFF), E("sas", NEG0, I(0), 0x80000000),
        E("sas", PINF, I(0), 0x7F800000), E("sas", WS(-777.0f), I(2), F(1.5f)), E("rsad", PINF, I(0)),
        /* results through pointers */
        C("pead", SEC, I(0)), C("pead", DAYSEC, I(1)), C("pead", DATETIME, I(2)),
        E("pead", D(333.33), I(3)), E("pead", M777, I(9)), E("pead", M777, I(-1)),
        C("peas", SEC, I(0)), C("peas", DAYSEC, I(1)), C("peas", DATETIME, I(2)),
        E("peas", WS(333.33f), I(3)), E("peas", WS(-777.0f), I(9)),
        E("psad", D(0.5), I(0), P(&PS_HALF)), E("rsad", D(0.5), I(0)),
        R("psad", I(0), P(&PS_SNAN)), E("rsad", SNAN_Q, I(0)),
        E("psad", DENORM, I(0), P(&PS_DENORM)), E("rsad", DENORM, I(0)),
        E("psad", NEG0, I(0), P(&PS_NEG0)), E("rsad", NEG0, I(0)),
        E("psad", D(1e308), I(0), P(&PS_BIG)), E("psad", M777, I(1), P(&PS_HALF)),
        R("psad", I(0), P(nullptr)), R("rsad", I(0)),
        /* parameter texts with a double argument */
        N("titreparamdouble", TITRE, SNAN_D), N("titreparamdouble", TITRE, D(1e300)),
        N("detailparamdouble", DETAIL, NINF), N("detailparamdouble", DETAIL, DENORM),
        /* texts: channel numbers and values read from number texts, value
           results written as number texts */
        C("eadstr", SEC, T("0")), C("eadstr", DAYSEC, T("1")), C("eadstr", DATETIME, T("2")),
        R("eadstr", T("3")), R("eadstr", T("9")), R("eadstr", T("-1.5")), R("eadstr", T("3.49999")),
        R("eadstr", T("4294967295")), R("eadstr", T("2147483648")), R("eadstr", T("4294967299")),
        R("neadstr", T("2.5")), R("neadstr", T("0.5")), R("neadstr", T("1e300")), R("neadstr", T("-1.5")),
        R("nsadstr", T("0.4")), R("nsadstr", T("0.6")), R("nebstr", T("1.5")), R("nebstr", T("4294967297")),
        R("nsbstr", T("3.4")), R("nsbstr", T("2.5")), R("nsbstr", T("9223372036854775808")),
        R("ebstr", T("1")), R("ebstr", T("0.5")), R("ebstr", T("1.5")), R("ebstr", T("1e400")),
        R("ebstr", T("-1e400")), R("ebstr", T("1e-400")), R("ebstr", T("1e-5000")), R("ebstr", T("1e5000")),
        R("ebstr", T("2.5e-324")), R("ebstr", T("4294967297")), R("ebstr", T("Nan")), R("ebstr", T("+Inf")),
        R("ebstr", T("999999999999999999999999")), R("ebstr", T("1.0000000000000000000000001")),
        R("ebstr", T("0.99999999999999999999")), R("ebstr", T("1e-2")),
        R("sadstr", T("0"), T("12.5")), R("rsad", I(0)),
        R("sadstr", T("0"), T("1e308")), R("rsad", I(0)),
        R("sadstr", T("0"), T("-0")), R("rsad", I(0)),
        R("sadstr", T("0"), T("4.94065645841247E-324")), R("rsad", I(0)),
        R("sadstr", T("0"), T("1.79769313486232E+308")), R("rsad", I(0)),
        R("sadstr", T("0"), T("1.7976931348623157e308")), R("rsad", I(0)),
        R("sadstr", T("0"), T("619198.79704623")), R("rsad", I(0)),
        R("sadstr", T("0"), T("333.33")), R("rsas", I(0)),
        R("sadstr", T("0"), T("0.1")), R("rsas", I(0)),
        R("sadstr", T("0"), T("1.9999999999999998")), R("sadstr", T("0"), T("-1.9999999999999998")),
        R("sadstr", T("0"), T("0.9999999999999999")), R("sadstr", T("0"), T("9.999999999999998")),
        R("sadstr", T("0"), T("99999999999999.97")), R("sadstr", T("0"), T("9999999999999996")),
        R("sadstr", T("0"), T("123456789012344.5")), R("sadstr", T("0"), T("0.12345678901234529")),
        R("sadstr", T("0"), T("0.00001")), R("sadstr", T("0"), T("1.5e300")),
        R("sadstr", T("0"), T("77.76999664306640625")), R("sadstr", T("0"), T("43831.5")),
        R("sadstr", T("0"), T("1e-5000")), R("sadstr", T("0"), T("-1e-400")), R("rsad", I(0)),
        R("sadstr", T("0"), T("1e5000")), R("sadstr", T("0"), T("1e400")), R("rsad", I(0)),
        R("sadstr", T("0"), T("123456789012345678901234567890")), R("rsad", I(0)),
        R("sadstr", T("4294967296"), T("2.5")), R("sadstr", T("1"), T("5")), R("rsad", I(0)),
        R("sbstr", T("0"), T("0.6")), R("rsbdouble", D(0.0)), R("sbstr", T("0"), T("1.5")), R("rsbdouble", D(0.0)),
        R("sbstr", T("0"), T("0.4")), R("sbstr", T("1"), T("4294967295")), R("rsbdouble", D(1.0)),
        R("sbstr", T("2.5"), T("1")), R("rsbdouble", D(2.0)), R("sbstr", T("3"), T("4294967297")),
        R("rsbdouble", D(3.0)),
    };
    // clang-format on
    return t;
}

/* ------------------------------------------------------------------ */
/* What one call gave, in bytes. */

struct Outcome {
    char kind;         /* the signature's result letter */
    uint8_t st0[10];   /* d, f */
    uintptr_t eax;     /* i, and the pointer of P, Q, t */
    uint8_t target[8]; /* P: 8 bytes, Q: 4 */
    char text[80];     /* t: the text (cut at 79) */
    size_t len;        /* t: its length */
};

bool same(const Outcome &a, const Outcome &b)
{
    switch (a.kind) {
    case 'd':
    case 'f': return !memcmp(a.st0, b.st0, 10);
    case 'i': return a.eax == b.eax;
    case 'P': return (a.eax != 0) == (b.eax != 0) && !memcmp(a.target, b.target, 8);
    case 'Q': return (a.eax != 0) == (b.eax != 0) && !memcmp(a.target, b.target, 4);
    case 't': return (a.eax != 0) == (b.eax != 0) && a.len == b.len && !strcmp(a.text, b.text);
    }
    return false;
}

const char *describe(const Outcome &o, char *buf, size_t n)
{
    switch (o.kind) {
    case 'd':
    case 'f': {
        uint64_t m;
        uint16_t se;
        memcpy(&m, o.st0, 8);
        memcpy(&se, o.st0 + 8, 2);
        long double x;
        memcpy(&x, o.st0, 10);
        snprintf(buf, n, "ST(0)=%04X:%016llX (%.17g)", se, (unsigned long long)m, (double)x);
        break;
    }
    case 'i': snprintf(buf, n, "%d", (int32_t)o.eax); break;
    case 'P': {
        uint64_t b;
        memcpy(&b, o.target, 8);
        snprintf(buf, n, o.eax ? "*p=0x%016llX (%.17g)" : "NULL", (unsigned long long)b, dval(b));
        break;
    }
    case 'Q': {
        uint32_t b;
        memcpy(&b, o.target, 4);
        snprintf(buf, n, o.eax ? "*p=0x%08X (%.9g)" : "NULL", b, (double)fval(b));
        break;
    }
    case 't':
        snprintf(buf, n, o.eax ? "\"%s\" (%u chars)" : "NULL", o.text, (unsigned)o.len);
        break;
    default: snprintf(buf, n, "?");
    }
    return buf;
}

/* Taken right after the call, under the default state. */
Outcome capture(const ExpectedExport &e, const Result &r)
{
    Outcome o;
    memset(&o, 0, sizeof o);
    o.kind = e.result;
    o.eax = r.eax;
    memcpy(o.st0, r.st0, 10);
    const void *p = (const void *)(uintptr_t)r.eax;
    if (p && e.result == 'P')
        memcpy(o.target, p, 8);
    else if (p && e.result == 'Q')
        memcpy(o.target, p, 4);
    else if (p && e.result == 't') {
        o.len = strlen((const char *)p);
        snprintf(o.text, sizeof o.text, "%s", (const char *)p);
    }
    return o;
}

/* The outcome an entry point of result kind k gives for the double v (bits):
   single results are its nearest single. */
Outcome outcome_of_value(char k, uint64_t v)
{
    Outcome o;
    memset(&o, 0, sizeof o);
    o.kind = k;
    o.eax = 1;
    switch (k) {
    case 'i': o.eax = (uint32_t)(int32_t)dval(v); break;
    case 'd': extended_of_double(v, o.st0); break;
    case 'f': extended_of_double(widened_single(nearest_single(v)), o.st0); break;
    case 'P': memcpy(o.target, &v, 8); break;
    case 'Q': {
        uint32_t f = nearest_single(v);
        memcpy(o.target, &f, 4);
        break;
    }
    }
    return o;
}

/* What an EQ case wants. */
Outcome outcome_of_want(char k, const Case &c)
{
    if (k == 'i') {
        Outcome o = outcome_of_value('i', 0);
        o.eax = (uint32_t)c.want;
        return o;
    }
    if (k == 't') {
        Outcome o = outcome_of_value('t', 0);
        o.len = strlen(c.text);
        snprintf(o.text, sizeof o.text, "%s", c.text);
        return o;
    }
    return outcome_of_value(k, c.want);
}

/* A call under the default state, for reference texts. */
Result call_clean(const char *name, const uint64_t *argv)
{
    reset_state();
    Result r = call_named(dll, name, argv);
    reset_state();
    return r;
}

uint64_t double_of_st0(const uint8_t st0[10])
{
    long double x;
    memcpy(&x, st0, 10);
    double d = (double)x; /* exact: the value is a double; default state */
    return dbits(d);
}

/* The number text the DLL writes for v under the default state: found by
   having stdsadstr read a decimal text that reads back as exactly v (the
   double analog output is put back afterwards). */
bool reference_text(uint64_t v, Outcome *out)
{
    uint64_t zero[1] = {I(0)};
    uint64_t saved = double_of_st0(call_clean("stdrsad", zero).st0);
    bool found = false;
    static const char *const forms[] = {"%.17g", "%.16g", "%.18g", "%.19g",
                                        "%.20g", "%.25g", "%.40g"};
    for (const char *form : forms) {
        char num[64];
        snprintf(num, sizeof num, form, dval(v));
        uint64_t a[2] = {T("0"), T(num)};
        Result r = call_clean("stdsadstr", a);
        Outcome o = capture(*signature_of("stdsadstr"), r);
        if (double_of_st0(call_clean("stdrsad", zero).st0) == v) {
            *out = o;
            found = true;
            break;
        }
    }
    uint64_t back[2] = {I(0), saved};
    call_clean("stdsad", back);
    return found;
}

/* The values a clock channel may give for a call made between two
   readings: every millisecond from the first to the second. */
struct ClockWindow {
    int64_t from, to;
};

bool clock_matches(const Case &c, const ExpectedExport &e, const Outcome &got, const ClockWindow &w)
{
    int64_t from = w.from, to = w.to;
    if (to < from) /* the clock went back between the readings */
        from = w.to, to = w.from;
    if (to - from > 60000)
        to = from + 60000;
    uint64_t last = ~0ull;
    for (int64_t ms = from; ms <= to; ++ms) {
        uint64_t v = clock_value(c.clock, ms);
        if (v == last)
            continue;
        last = v;
        Outcome want;
        if (e.result == 't') {
            if (!reference_text(v, &want)) {
                CHECK(0, "no decimal text reads back as %.17g through stdsadstr", dval(v));
                continue;
            }
        } else {
            want = outcome_of_value(e.result, v);
        }
        if (same(got, want))
            return true;
    }
    return false;
}

const char *state_text(const FpState &s, char *buf, size_t n)
{
    snprintf(buf, n, "cw 0x%04X, MXCSR 0x%04X", s.cw, (unsigned)s.mxcsr);
    return buf;
}

/* One call under state s, with every check after it. */
Outcome run_one(const Case &c, const OpEntry &en, const FpState &s, const Outcome *baseline)
{
    const ExpectedExport &e = *en.e;
    char args[160], st[48], b1[160], b2[160];
    args_text(e, c.argv, args, sizeof args);
    state_text(s, st, sizeof st);

    SYSTEMTIME t0, t1;
    GetLocalTime(&t0);
    LONG before = g_fp_faults;
    load_state(s);
    Result r = invoke(en.fn, e, c.argv);
    uint16_t cw, sw;
    uint32_t mx;
    __asm__ volatile("fnstsw %0\n\tfnstcw %1\n\tstmxcsr %2"
                     : "=m"(sw), "=m"(cw), "=m"(mx)
                     :
                     : "memory");
    LONG faults_in_call = g_fp_faults - before;
    probe_pending();
    LONG faults = g_fp_faults - before;
    DWORD code = g_fp_fault_code;
    void *at = g_fp_fault_at;
    reset_state();
    GetLocalTime(&t1);
    Outcome got = capture(e, r);

    /* A fault's fix-up masks exceptions and clears flags: the registers
       then say nothing of the call. */
    CHECK(faults == 0,
          "%s(%s) under %s: floating-point exception 0x%08lX at %p %s (status word 0x%04X)",
          en.label, args, st, (unsigned long)code, at,
          faults_in_call ? "during the call" : "raised by the host's next FP instruction", sw);
    if (faults == 0) {
        CHECK((cw & 0x1F3F) == (s.cw & 0x1F3F),
              "%s(%s) under %s: control word 0x%04X after the call, expected "
              "0x%04X",
              en.label, args, st, cw, s.cw);
        /* All of MXCSR, flags included: it was loaded with no flag set, and
           between that load and this read nothing but the call ran. */
        CHECK(mx == s.mxcsr, "%s(%s) under %s: MXCSR 0x%04X after the call, expected 0x%04X",
              en.label, args, st, (unsigned)mx, (unsigned)s.mxcsr);
        CHECK((sw & ~s.cw & 0x3F) == 0 && !(sw & 0x80),
              "%s(%s) under %s: status word 0x%04X leaves an unmasked "
              "exception pending",
              en.label, args, st, sw);
        CHECK(r.tags == 0xFFFF,
              "%s(%s) under %s: x87 tag word 0x%04X, expected 0xFFFF (the stack left empty)",
              en.label, args, st, r.tags);
    }

    if (c.clock != NOCLOCK) {
        ClockWindow w = {reading_ms(t0), reading_ms(t1)};
        CHECK(clock_matches(c, e, got, w), "%s(%s) under %s gave %s, expected %s", en.label, args,
              st, describe(got, b1, sizeof b1), clock_expected(c.clock, t0, t1, b2, sizeof b2));
    } else if (baseline) {
        CHECK(same(got, *baseline), "%s(%s) under %s gave %s, under the default state %s", en.label,
              args, st, describe(got, b1, sizeof b1), describe(*baseline, b2, sizeof b2));
    } else if (c.how == EQ) {
        Outcome want = outcome_of_want(e.result, c);
        CHECK(same(got, want), "%s(%s) under %s gave %s, expected %s", en.label, args, st,
              describe(got, b1, sizeof b1), describe(want, b2, sizeof b2));
    }
    return got;
}

/* The detector itself: a pending unmasked exception left by the host is
   caught and counted, and the run goes on. */
void check_fault_detection(void)
{
    LONG before = g_fp_faults;
    static const double one = 1.0, zero = 0.0;
    double q;
    FpState s = {0x1332, 0x1F80};
    load_state(s);
    __asm__ volatile("fldl %1\n\tfdivl %2\n\tfnstsw %%ax\n\tfstpl %0"
                     : "=m"(q)
                     : "m"(one), "m"(zero)
                     : "eax", "memory");
    probe_pending();
    reset_state();
    CHECK(g_fp_faults - before >= 1,
          "a pending zero-divide under cw 0x1332 raised %ld exceptions, expected 1 or "
          "more: fault checks would be blind",
          (long)(g_fp_faults - before));
}

}   // namespace

void test_fpu(void)
{
    dll = load_fantomio();
    fp_faults_watch(); /* an exception anywhere: counted, fixed up, and the check after the call fails */
    reset_state();
    check_fault_detection();

    std::vector<Case> table = make_table();
    std::vector<OpEntries> slots = entries_of_rows(dll, table.data(), table.size());

    std::vector<Outcome> baseline(table.size() * 8);
    std::vector<FpState> states;
    for (uint16_t cw : CWS)
        for (uint32_t mx : MXCSRS)
            states.push_back({cw, mx});

    for (size_t si = 0; si < states.size(); ++si) {
        const FpState &s = states[si];
        for (size_t i = 0; i < table.size(); ++i)
            for (int k = 0; k < slots[i].n; ++k) {
                const OpEntry &en = slots[i].en[k];
                g_context = en.label;
                Outcome *base = &baseline[i * 8 + k];
                Outcome o = run_one(table[i], en, s, si == 0 ? nullptr : base);
                if (si == 0)
                    *base = o;
            }
    }
    g_context = "";
    reset_state();
    fp_faults_unwatch();
    FreeLibrary(dll);
}
