// Values of every entry point, each operation through all its names.
#include <math.h>

#include "invoke.h"

namespace {

HMODULE dll;

uint64_t D(double d) { return dbits(d); }
uint64_t F(float f) { return fbits(f); }
uint64_t I(int32_t i) { return (uint32_t)i; }
uint64_t P(const void *p) { return (uint64_t)(uintptr_t)p; }

const uint64_t TWO32 = 0x41F0000000000000ull;   /* 2^32 */
const uint64_t TWO63 = 0x43E0000000000000ull;   /* 2^63 */
const uint64_t QNAN = 0x7FF8000000000000ull, SNAN_BITS = 0x7FF0000000000001ull;

/* Result of one call as the host sees it. */
uint64_t call(const OpEntry &en, const uint64_t *argv, char *kind)
{
    Result r = invoke(en.fn, *en.e, argv);
    *kind = en.e->result;
    if (en.e->result == 'd' || en.e->result == 'f') {
        /* The value left on the x87 stack must be exactly a double (or a
           single): its 80-bit form is the exact widening of that value. */
        long double x;
        memcpy(&x, r.st0, 10);
        double d = (double)x;
        uint8_t back[10];
        extended_of_double(dbits(d), back);
        CHECK(memcmp(back, r.st0, 10) == 0, "ST(0) holds more than a double");
        if (en.e->result == 'f') {
            float f = (float)d;
            CHECK((double)f == d || d != d, "ST(0) holds more than a single: %.17g", d);
            return fbits(f);
        }
        return dbits(d);
    }
    return r.eax;
}

/* One case: call every name of op with argv; result as the kind says. */
struct Case {
    const char *op;
    uint64_t argv[2];
    enum { EQ, TEXT, RANGE, DATE } how;
    uint64_t want;        /* EQ: integer or bits; RANGE: a whole number below this double */
    const char *text;     /* TEXT: expected name; a pointer result's target for P/Q */
};

void run(const Case &c)
{
    OpEntry en[8];
    int n = entries_of(dll, c.op, en, 8);
    CHECK(n > 0, "no entry for %s", c.op);
    for (int i = 0; i < n; ++i) {
        g_context = en[i].label;
        if (!en[i].fn) {
            CHECK(0, "missing");
            continue;
        }
        char kind;
        uint64_t got = call(en[i], c.argv, &kind);
        if (kind == 'P')
            got = *(const uint64_t *)(uintptr_t)got;
        else if (kind == 'Q')
            got = *(const uint32_t *)(uintptr_t)got;
        switch (c.how) {
        case Case::EQ:
            CHECK(got == c.want, "%s(0x%llx, 0x%llx) gave 0x%llx, expected 0x%llx", c.op,
                  (unsigned long long)c.argv[0], (unsigned long long)c.argv[1],
                  (unsigned long long)got, (unsigned long long)c.want);
            break;
        case Case::TEXT:
            CHECK(got && !strcmp((const char *)(uintptr_t)got, c.text), "%s gave \"%s\", expected \"%s\"",
                  c.op, got ? (const char *)(uintptr_t)got : "(null)", c.text);
            break;
        case Case::RANGE:
        case Case::DATE: {
            double v = kind == 'i' ? (double)(int32_t)got
                     : kind == 'f' || kind == 'Q' ? fval((uint32_t)got) : dval(got);
            if (c.how == Case::DATE)   /* a present-day date-time value */
                CHECK(v > 45000.0 && v < 3e6, "%s gave %.17g", c.op, v);
            else
                CHECK(v >= 0 && v < dval(c.want) && v == floor(v), "%s gave %.17g", c.op, v);
            break;
        }
        }
    }
    g_context = "";
}

#define EQ Case::EQ
#define TX Case::TEXT
#define RG Case::RANGE
#define DT Case::DATE

const Case INPUTS[] = {
    {"ea", {I(2)}, EQ, 222, 0}, {"ea", {I(3)}, EQ, 333, 0}, {"ea", {I(-1)}, EQ, 777, 0},
    {"ea", {I(4)}, EQ, 777, 0}, {"ea", {I(0)}, RG, D(60), 0}, {"ea", {I(1)}, RG, D(86400), 0},
    {"ead", {I(3)}, EQ, D(333.33), 0}, {"ead", {I(-1)}, EQ, D(-777), 0}, {"ead", {I(4)}, EQ, D(-777), 0},
    {"ead", {I(0)}, RG, D(60), 0}, {"ead", {I(1)}, RG, D(86400), 0},
    {"eb", {I(0)}, EQ, 0, 0}, {"eb", {I(1)}, EQ, 1, 0}, {"eb", {I(2)}, EQ, 777, 0}, {"eb", {I(-1)}, EQ, 777, 0},
    {"nea", {I(0)}, TX, 0, "seconde dans min"}, {"nea", {I(1)}, TX, 0, "secondes dans jour"},
    {"nea", {I(2)}, TX, 0, "nombre 222"}, {"nea", {I(3)}, TX, 0, "nombre 333"}, {"nea", {I(4)}, TX, 0, ""},
    {"nead", {I(1)}, TX, 0, "seconde dans jour"}, {"nead", {I(2)}, TX, 0, "date (fraction de jour)"},
    {"nead", {I(3)}, TX, 0, "nombre 333.33"}, {"nead", {I(-1)}, TX, 0, ""},
    {"nsa", {I(0)}, TX, 0, "SA fictive"}, {"nsa", {I(1)}, TX, 0, ""},
    {"nsad", {I(0)}, TX, 0, "SA fictive"}, {"nsad", {I(-1)}, TX, 0, ""},
    {"neb", {I(0)}, TX, 0, "EB fictive 0"}, {"neb", {I(1)}, TX, 0, "EB fictive 1"}, {"neb", {I(2)}, TX, 0, ""},
    {"nsb", {I(0)}, TX, 0, "relais A"}, {"nsb", {I(3)}, TX, 0, "relais D"}, {"nsb", {I(4)}, TX, 0, ""},
    {"titre", {}, TX, 0, "Appareil fictif"},
    {"detail", {}, TX, 0, "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012"},
    {"titreparam", {I(123)}, TX, 0, "Appareil fictif"},
    {"detailparam", {I(-5)}, TX, 0, "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012"},
    {"titreparamdouble", {D(NAN)}, TX, 0, "Appareil fictif"},
    {"detailparamdouble", {D(-1.0)}, TX, 0, "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012"},
    /* channel numbers as doubles */
    {"eadouble", {D(3.0)}, EQ, D(333.33), 0}, {"eadouble", {D(3.4)}, EQ, D(333.33), 0},
    {"eadouble", {D(3.49999)}, EQ, D(333.33), 0}, {"eadouble", {D(3.5)}, EQ, D(-777), 0},
    {"eadouble", {D(2.5)}, DT, 0, 0}, {"ead", {I(2)}, DT, 0, 0},
    {"eadouble", {D(4294967298.0)}, DT, 0, 0}, {"pead", {I(2)}, DT, 0, 0}, {"eadouble", {D(-0.4)}, RG, D(60), 0},
    {"eadouble", {D(-0.5)}, RG, D(60), 0}, {"eadouble", {D(-1.5)}, EQ, D(-777), 0},
    {"eadouble", {TWO32}, RG, D(60), 0}, {"eadouble", {D(4294967299.0)}, EQ, D(333.33), 0},
    {"eadouble", {D(4294967295.0)}, EQ, D(-777), 0}, {"eadouble", {D(2147483648.0)}, EQ, D(-777), 0},
    {"eadouble", {QNAN}, RG, D(60), 0}, {"eadouble", {D(INFINITY)}, RG, D(60), 0},
    {"eadouble", {D(-INFINITY)}, RG, D(60), 0}, {"eadouble", {TWO63}, RG, D(60), 0},
    {"eadouble", {TWO63 | (1ull << 63)}, RG, D(60), 0}, {"eadouble", {D(1e300)}, RG, D(60), 0},
    {"neadouble", {D(2.0)}, TX, 0, "date (fraction de jour)"}, {"neadouble", {D(1.5)}, TX, 0, "date (fraction de jour)"},
    {"neadouble", {D(4294967298.0)}, TX, 0, "date (fraction de jour)"}, {"neadouble", {D(2147483648.0)}, TX, 0, ""},
    {"neadouble", {D(0.5)}, TX, 0, "seconde dans min"}, {"neadouble", {SNAN_BITS}, TX, 0, "seconde dans min"},
    {"nsadouble", {D(0.4)}, TX, 0, "SA fictive"}, {"nsadouble", {D(0.6)}, TX, 0, ""},
    {"nebdouble", {D(0.5)}, TX, 0, "EB fictive 0"}, {"nebdouble", {D(7.0)}, TX, 0, ""},
    {"nsbdouble", {D(3.0)}, TX, 0, "relais D"}, {"nsbdouble", {D(-0.5)}, TX, 0, "relais A"},
    {"ebdouble", {D(1.0)}, EQ, D(1.0), 0}, {"ebdouble", {D(2.0)}, EQ, D(777.0), 0},
    {"ebdouble", {D(0.0)}, EQ, D(0.0), 0}, {"ebdouble", {D(4294967297.0)}, EQ, D(1.0), 0},
    /* single precision and pointer results */
    {"eas", {I(0)}, EQ, 0x429B8A3D, 0}, {"eas", {I(3)}, EQ, 0x429B8A3D, 0}, {"eas", {I(-5)}, EQ, 0x429B8A3D, 0},
    {"pead", {I(3)}, EQ, D(333.33), 0}, {"pead", {I(9)}, EQ, D(-777), 0}, {"pead", {I(0)}, RG, D(60), 0},
    {"peas", {I(3)}, EQ, F(333.33f), 0}, {"peas", {I(9)}, EQ, F(-777.0f), 0}, {"peas", {I(1)}, RG, D(86400), 0},
};

/* Writes read back through every read-back name. */
void check_reads(const char *op, uint64_t argv0, uint64_t want)
{
    run({op, {argv0}, EQ, want, 0});
}

void outputs(void)
{
    /* Load values: fresh process state. */
    check_reads("rsa", I(0), 0);
    check_reads("rsad", I(0), 0);
    for (int n = 0; n < 4; ++n)
        check_reads("rsb", I(n), 0);

    OpEntry w[8];
    int n = entries_of(dll, "sa", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        char k;
        const uint64_t a[][2] = {{I(0), I(-1)}, {I(0), I(65536 + 5)}, {I(1), I(9)}};
        CHECK((int32_t)call(w[i], a[0], &k) == -1, "sa(0, -1)");
        check_reads("rsa", I(0), 65535);
        CHECK((int32_t)call(w[i], a[1], &k) == 65541, "sa(0, 65541)");
        check_reads("rsa", I(0), 5);
        CHECK((int32_t)call(w[i], a[2], &k) == 777, "sa(1, 9)");
        check_reads("rsa", I(0), 5);
        check_reads("rsa", I(1), 777);
    }

    n = entries_of(dll, "sad", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        char k;
        const uint64_t a[][2] = {{I(0), D(2.5 + i)}, {I(1), D(7.0)}, {I(0), SNAN_BITS}};
        CHECK(call(w[i], a[0], &k) == D(2.5 + i), "sad(0, %g)", 2.5 + i);
        check_reads("rsad", I(0), D(2.5 + i));
        check_reads("rsa", I(0), 5);   /* the integer view is a separate output */
        CHECK(call(w[i], a[1], &k) == D(-777), "sad(1, 7)");
        check_reads("rsad", I(0), D(2.5 + i));
        /* a signalling NaN is kept, and comes back quiet */
        CHECK(call(w[i], a[2], &k) == (SNAN_BITS | QNAN), "sad(0, sNaN)");
        check_reads("rsad", I(0), SNAN_BITS | QNAN);
    }

    n = entries_of(dll, "sb", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        char k;
        const uint64_t on[2] = {I(2), I(1)}, five[2] = {I(2), I(5)}, bad[2] = {I(4), I(1)}, neg[2] = {I(-1), I(1)};
        CHECK(call(w[i], on, &k) == 1, "sb(2, 1)");
        check_reads("rsb", I(2), 1);
        CHECK(call(w[i], five, &k) == 5, "sb(2, 5)");
        check_reads("rsb", I(2), 0);
        CHECK(call(w[i], bad, &k) == 777, "sb(4, 1)");
        CHECK(call(w[i], neg, &k) == 777, "sb(-1, 1)");
        check_reads("rsb", I(-1), 777);
        check_reads("rsb", I(4), 777);
    }

    /* real-indexed writes */
    struct { double n, etat, ret; int on; } relays[] = {
        {0.0, 1.0, 1.0, 1}, {0.0, 0.4, 0.0, 0}, {0.0, 0.6, 1.0, 1}, {0.0, 1.5, 2.0, 0},
        {1.0, 4294967295.0, -1.0, 0}, {1.0, 4294967297.0, 1.0, 1}, {4.0, 1.0, 777.0, -1},
        {3.4, 1.0, 1.0, 1}, {-0.5, 0.5, 0.0, 0},
    };
    n = entries_of(dll, "sbdouble", w, 8);
    for (int i = 0; i < n; ++i)
        for (const auto &r : relays) {
            g_context = w[i].label;
            char k;
            const uint64_t a[2] = {D(r.n), D(r.etat)};
            CHECK(call(w[i], a, &k) == D(r.ret), "sbdouble(%g, %g)", r.n, r.etat);
            if (r.on >= 0)
                check_reads("rsbdouble", D(r.n), D(r.on));
        }
    check_reads("rsbdouble", D(4.0), D(777.0));

    n = entries_of(dll, "sadouble", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        char k;
        const uint64_t a[2] = {D(0.0), D(12.75 + i)}, b[2] = {D(1.0), D(3.0)}, c[2] = {TWO32, D(-0.0)};
        CHECK(call(w[i], a, &k) == D(12.75 + i), "sadouble(0, %g)", 12.75 + i);
        check_reads("rsadouble", D(0.0), D(12.75 + i));
        check_reads("rsad", I(0), D(12.75 + i));
        CHECK(call(w[i], b, &k) == D(-777.0), "sadouble(1, 3)");
        check_reads("rsadouble", D(0.4), D(12.75 + i));
        CHECK(call(w[i], c, &k) == D(-0.0), "sadouble(2^32, -0)");
        check_reads("rsadouble", D(0.0), D(-0.0));
    }
    check_reads("rsa", I(0), 5);

    /* single precision writes and read-backs */
    n = entries_of(dll, "sas", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        char k;
        const uint64_t a[2] = {I(0), F(1.5f)}, b[2] = {I(1), F(1.5f)}, c[2] = {I(0), 0x00000001};
        CHECK(call(w[i], a, &k) == F(1.5f), "sas(0, 1.5)");
        check_reads("rsad", I(0), D(1.5));
        CHECK(call(w[i], b, &k) == F(-777.0f), "sas(1, 1.5)");
        CHECK(call(w[i], c, &k) == 0x00000001, "sas(0, least subnormal single)");
        check_reads("rsad", I(0), D(1.401298464324817e-45));
    }
    struct { double stored; uint32_t single; } narrow[] = {
        {0.1, 0x3DCCCCCD}, {333.33, 0x43A6AA3D}, {1e300, 0x7F800000}, {-1e300, 0xFF800000},
        {-777.0, 0xC4424000}, {3.4028234663852886e38, 0x7F7FFFFF},
        {3.4028235677973366e38, 0x7F800000 /* halfway above the largest: to even, infinity */},
        {1.0000000596046448, 0x3F800000 /* halfway: to even */}, {1.0000001788139343, 0x3F800002},
        {1e-50, 0}, {-1e-50, 0x80000000},
    };
    for (const auto &c : narrow) {
        OpEntry s[4];
        int k = entries_of(dll, "sad", s, 4);
        char kind;
        const uint64_t a[2] = {I(0), D(c.stored)};
        if (k)
            call(s[0], a, &kind);
        check_reads("rsas", I(0), c.single);
    }
    check_reads("rsas", I(1), F(-777.0f));

    /* psad reads the caller's double once and leaves it alone; a null
       pointer writes nothing */
    n = entries_of(dll, "psad", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        char k;
        double v = 2.25;
        const uint64_t a[2] = {I(0), P(&v)}, b[2] = {I(1), P(&v)}, z[2] = {I(0), 0};
        uint64_t p = call(w[i], a, &k);
        CHECK(*(const uint64_t *)(uintptr_t)p == D(2.25) && v == 2.25, "psad(0, &2.25)");
        check_reads("rsad", I(0), D(2.25));
        p = call(w[i], b, &k);
        CHECK(*(const uint64_t *)(uintptr_t)p == D(-777.0), "psad(1, &2.25)");
        p = call(w[i], z, &k);
        CHECK(p && *(const uint64_t *)(uintptr_t)p == D(-777.0), "psad(0, NULL)");
        check_reads("rsad", I(0), D(2.25));
    }

    /* a value behind a returned pointer stays readable after other calls */
    OpEntry pe[4], pf[4];
    entries_of(dll, "pead", pe, 4);
    entries_of(dll, "peas", pf, 4);
    char k;
    const uint64_t three[1] = {I(3)};
    const uint64_t *pd = (const uint64_t *)(uintptr_t)call(pe[0], three, &k);
    const uint32_t *ps = (const uint32_t *)(uintptr_t)call(pf[1], three, &k);
    run({"ea", {I(2)}, EQ, 222, 0});
    run({"eadouble", {D(4.0)}, EQ, D(-777), 0});
    CHECK(*pd == D(333.33) && *ps == F(333.33f), "values behind pointers changed by other calls");
    g_context = "";
}

/* Typed pointers of each convention, as a host's compiler declares them,
   agree with the hand-laid calls. */
typedef int (__attribute__((regparm(1))) *RegII)(int);
typedef int (__attribute__((regparm(2))) *RegIII)(int, int);
typedef double (__attribute__((regparm(1), stdcall)) *RegDID)(int, double);
typedef double (__stdcall *RegDDD)(double xval, double x);   /* second argument nearest */
typedef double (__stdcall *StdDD)(double);
typedef double *(__attribute__((regparm(2))) *RegPIP)(int, double *);
typedef int (__stdcall *StdIII)(int, int);
typedef double (__stdcall *StdDID)(int, double);
typedef double (__stdcall *StdDDD)(double, double);
typedef float (__stdcall *StdFIF)(int, float);
typedef int (__cdecl *CdcIII)(int, int);
typedef double (__cdecl *CdcDID)(int, double);
typedef double (__cdecl *CdcDDD)(double, double);
typedef float (__cdecl *CdcFIF)(int, float);

void typed(void)
{
#define FN(T, name) ((T)entry(dll, name))
    CHECK(FN(RegIII, "sa")(0, 77) == 77 && FN(RegII, "rsa")(0) == 77, "register sa/rsa");
    CHECK(FN(StdIII, "stdsa")(0, 78) == 78 && FN(RegII, "rsa")(0) == 78, "stdcall sa");
    CHECK(FN(CdcIII, "_csa")(0, 79) == 79 && FN(RegII, "rsa")(0) == 79, "cdecl sa");
    CHECK(FN(RegIII, "sb")(3, 1) == 1 && FN(RegII, "rsb")(3) == 1, "register sb/rsb");
    CHECK(FN(RegDID, "sad")(0, 4.5) == 4.5 && FN(StdDD, "stdrsadouble")(0.0) == 4.5, "register sad");
    CHECK(FN(StdDID, "stdsad")(0, 5.5) == 5.5, "stdcall sad");
    CHECK(FN(CdcDID, "_csad")(0, 6.5) == 6.5, "cdecl sad");
    CHECK(FN(RegDDD, "sadouble")(7.5, 0.0) == 7.5 && FN(RegDID, "sad")(1, 0.0) == -777.0, "register sadouble");
    CHECK(FN(StdDDD, "stdsadouble")(0.0, 8.5) == 8.5, "stdcall sadouble");
    CHECK(FN(CdcDDD, "_csadouble")(0.0, 9.5) == 9.5, "cdecl sadouble");
    CHECK(FN(RegDDD, "sbdouble")(1.0, 2.0) == 1.0 && FN(RegII, "rsb")(2) == 1, "register sbdouble");
    CHECK(FN(StdFIF, "stdsas")(0, 0.25f) == 0.25f && FN(CdcFIF, "_csas")(1, 0.25f) == -777.0f, "single sas");
    double v = 10.5;
    CHECK(*FN(RegPIP, "psad")(0, &v) == 10.5, "register psad");
#undef FN
}

} // namespace

void test_values(void)
{
    dll = load_fantomio();
    outputs();   /* first: checks the load values */
    for (const Case &c : INPUTS)
        run(c);
    typed();
    FreeLibrary(dll);
}
