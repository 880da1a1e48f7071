/*
 * A host linked against FANTOMIO.dll's import library through
 * include/fantomio.h, as a C or C++ program would be: no LoadLibrary, no
 * GetProcAddress.  It checks that
 *  - every line of the export table is declared by the header with the
 *    table's types and convention (at compile time);
 *  - every declared name resolves through the import library to an export
 *    of the DLL (the loader refuses to start the host otherwise: the
 *    address of every entry point is taken below);
 *  - one entry point of every shape in every family, called through the
 *    header's declarations, gives the device's values, also from C
 *    (header_c.c).
 */
#include "fantomio.h"
#include "exports/conventions.h"
#include "exports/table.h"

#include <stdio.h>
#include <string.h>

/* ---- The header against the table -------------------------------------- */

template <class A, class B> struct same {
    enum { v = 0 };
};
template <class A> struct same<A, A> {
    enum { v = 1 };
};

/* Result and parameters of each shape ... */
// clang-format off
#define SIG_I_I(cc)   int (cc *)(int)
#define SIG_T_I(cc)   const char *(cc *)(int)
#define SIG_D_I(cc)   double (cc *)(int)
#define SIG_I_II(cc)  int (cc *)(int, int)
#define SIG_D_ID(cc)  double (cc *)(int, double)
#define SIG_T_V(cc)   const char *(cc *)(void)
#define SIG_D_D(cc)   double (cc *)(double)
#define SIG_T_D(cc)   const char *(cc *)(double)
#define SIG_D_DD(cc)  double (cc *)(double, double)
#define SIG_S_I(cc)   float (cc *)(int)
#define SIG_S_IS(cc)  float (cc *)(int, float)
#define SIG_PD_I(cc)  double *(cc *)(int)
#define SIG_PD_IP(cc) double *(cc *)(int, const double *)
#define SIG_PS_I(cc)  float *(cc *)(int)
#define SIG_V_T(cc)   const char *(cc *)(const char *)
#define SIG_N_T(cc)   const char *(cc *)(const char *)
#define SIG_V_TT(cc)  const char *(cc *)(const char *, const char *)
// clang-format on

/* ... and the convention of each family (exports/conventions.h). */

// clang-format off
#define FANTOMIO_E(shape, fam, name, stem, op, so)                          \
    using sig_##name = SIG_##shape(CC_##fam(shape));                        \
    static_assert(same<decltype(&name), sig_##name>::v,                     \
                  #name ": the header's declaration is not the table's");
// clang-format on
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E

/* Every export by its address, so that the loader resolves each one. */
static const void *const EVERY_EXPORT[] = {
#define FANTOMIO_E(shape, fam, name, stem, op, so) (const void *)&name,
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

/* ---- Calls -------------------------------------------------------------- */

/* Calls made from C, in header_c.c. */
extern "C" {
double c_sadouble(double x, double xval);
const char *c_nsb(int n);
float c_ceas(int n);
const char *c_csbstr(const char *n, const char *etat);
}

/* A result, compared bit for bit (numbers) or byte for byte (texts).  A
   text is copied when it is returned: a value text lives in a buffer of its
   entry point until that entry point is called again. */
struct Val {
    char kind; /* i, d, f, t */
    int i;
    double d;
    float f;
    bool null; /* a null (or overlong) text */
    char text[96];
};
static Val I(int v)
{
    Val r = {'i', v, 0, 0, false, ""};
    return r;
}
static Val D(double v)
{
    Val r = {'d', 0, v, 0, false, ""};
    return r;
}
static Val F(float v)
{
    Val r = {'f', 0, 0, v, false, ""};
    return r;
}
static Val T(const char *v)
{
    Val r = {'t', 0, 0, 0, true, ""};
    if (v && strlen(v) < sizeof r.text) {
        strcpy(r.text, v);
        r.null = false;
    }
    return r;
}

static bool equal(const Val &a, const Val &b)
{
    switch (a.kind) {
    case 'i': return a.i == b.i;
    case 'd': return memcmp(&a.d, &b.d, 8) == 0;
    case 'f': return memcmp(&a.f, &b.f, 4) == 0;
    default: return !a.null && !b.null && strcmp(a.text, b.text) == 0;
    }
}

static void show(const Val &v)
{
    switch (v.kind) {
    case 'i': printf("%d", v.i); break;
    case 'd': printf("%.17g", v.d); break;
    case 'f': printf("%.9g", (double)v.f); break;
    default: v.null ? printf("(null)") : printf("\"%s\"", v.text);
    }
}

struct Case {
    const char *call;
    Val got, want;
};

int main()
{
    double v225 = 2.25;
    const char *title = "Appareil fictif";
    const char *detail_text =
        "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012";

    /* In this order: the writes come before the read-backs that see them. */
    const Case cases[] = {
        /* register family, one entry point of each shape */
        {"ea(2)", I(ea(2)), I(222)},
        {"nea(3)", T(nea(3)), T("nombre 333")},
        {"ead(3)", D(ead(3)), D(333.33)},
        {"sa(0, 70000)", I(sa(0, 70000)), I(70000)},
        {"rsa(0)", I(rsa(0)), I(70000 - 65536)},
        {"sad(0, 12.5)", D(sad(0, 12.5)), D(12.5)},
        {"rsad(0)", D(rsad(0)), D(12.5)},
        {"sb(1, 1)", I(sb(1, 1)), I(1)},
        {"rsb(1)", I(rsb(1)), I(1)},
        {"titre()", T(titre()), T(title)},
        {"detail()", T(detail()), T(detail_text)},
        {"eadouble(3.4)", D(eadouble(3.4)), D(333.33)},
        {"neadouble(2.0)", T(neadouble(2.0)), T("date (fraction de jour)")},
        {"fantomio_sadouble(0.0, 12.75)", D(fantomio_sadouble(0.0, 12.75)), D(12.75)},
        {"rsadouble(0.0)", D(rsadouble(0.0)), D(12.75)},
        {"fantomio_sbdouble(2.0, 0.6)", D(fantomio_sbdouble(2.0, 0.6)), D(1.0)},
        {"rsbdouble(2.0)", D(rsbdouble(2.0)), D(1.0)},
#if defined(_WIN64) /* one convention: the declared order */
        {"sbdouble(4.0, 1.0) (relay 4)", D(sbdouble(4.0, 1.0)), D(777.0)},
#else
        {"sbdouble(1.0, 4.0) (reversed: relay 4)", D(sbdouble(1.0, 4.0)), D(777.0)},
#endif
        {"pead(3)", D(*pead(3)), D(333.33)},
        {"pead(9)", D(*pead(9)), D(FANTOMIO_NO_CHANNEL_REAL)},
        {"psad(0, &2.25)", D(*psad(0, &v225)), D(2.25)},
        {"rsad(0)", D(rsad(0)), D(2.25)},
        /* stdcall family */
        {"stdea(2)", I(stdea(2)), I(222)},
        {"stdea(4)", I(stdea(4)), I(FANTOMIO_NO_CHANNEL_INT)},
        {"stdnsb(3)", T(stdnsb(3)), T("relais D")},
        {"stdnea(4)", T(stdnea(4)), T("")},
        {"stdead(9)", D(stdead(9)), D(FANTOMIO_NO_CHANNEL_REAL)},
        {"stdsb(5, 1)", I(stdsb(5, 1)), I(777)},
        {"stdsad(0, -0.5)", D(stdsad(0, -0.5)), D(-0.5)},
        {"stdrsad(0)", D(stdrsad(0)), D(-0.5)},
        {"stdtitre()", T(stdtitre()), T(title)},
        {"stdeadouble(3.0)", D(stdeadouble(3.0)), D(333.33)},
        {"stdnebdouble(0.5)", T(stdnebdouble(0.5)), T("EB fictive 0")},
        {"stdsbdouble(0.0, 1.0)", D(stdsbdouble(0.0, 1.0)), D(1.0)},
        {"stdrsbdouble(0.0)", D(stdrsbdouble(0.0)), D(1.0)},
        {"stdeas(0)", F(stdeas(0)), F(77.77f)},
        {"stdsas(0, 1.5f)", F(stdsas(0, 1.5f)), F(1.5f)},
        {"stdrsas(0)", F(stdrsas(0)), F(1.5f)},
        {"*pstdead(3)", D(*pstdead(3)), D(333.33)},
        {"*pstdeas(3)", F(*pstdeas(3)), F(333.33f)},
        {"stdeadstr(\"3\")", T(stdeadstr("3")), T(" 3.33330000000000E+002")},
        {"stdneadstr(\"2\")", T(stdneadstr("2")), T("date (fraction de jour)")},
        {"stdsadstr(\"0\", \"12.5\")", T(stdsadstr("0", "12.5")), T(" 1.25000000000000E+001")},
        {"stdrsad(0)", D(stdrsad(0)), D(12.5)},
        {"titreparam(123)", T(titreparam(123)), T(title)},
        {"detailparamdouble(-1.0)", T(detailparamdouble(-1.0)), T(detail_text)},
        /* cdecl family */
        {"_cea(3)", I(_cea(3)), I(333)},
        {"_cneb(1)", T(_cneb(1)), T("EB fictive 1")},
        {"_cead(3)", D(_cead(3)), D(333.33)},
        {"_csa(0, 5)", I(_csa(0, 5)), I(5)},
        {"_crsa(0)", I(_crsa(0)), I(5)},
        {"_csad(1, 3.0)", D(_csad(1, 3.0)), D(-777.0)},
        {"_cdetail()", T(_cdetail()), T(detail_text)},
        {"_cebdouble(2.0)", D(_cebdouble(2.0)), D(777.0)},
        {"_cnsadouble(0.0)", T(_cnsadouble(0.0)), T("SA fictive")},
        {"_csadouble(0.0, 0.1)", D(_csadouble(0.0, 0.1)), D(0.1)},
        {"_crsas(0)", F(_crsas(0)), F(0.1f)},
        {"_ceas(-5)", F(_ceas(-5)), F(77.77f)},
        {"_csas(1, 1.5f)", F(_csas(1, 1.5f)), F(-777.0f)},
        {"*pceas(9)", F(*pceas(9)), F(-777.0f)},
        {"_ceadstr(\"9\")", T(_ceadstr("9")), T("-7.77000000000000E+002")},
        {"_cnsbstr(\"3.4\")", T(_cnsbstr("3.4")), T("relais D")},
        {"_csbstr(\"1\", \"oui\")", T(_csbstr("1", "oui")), T(" 0.00000000000000E+000")},
        /* the same header from C */
        {"C: fantomio_sadouble(0.0, 7.25)", D(c_sadouble(0.0, 7.25)), D(7.25)},
        {"C: nsb(0)", T(c_nsb(0)), T("relais A")},
        {"C: _ceas(3)", F(c_ceas(3)), F(77.77f)},
        {"C: _csbstr(\"1\", \"1\")", T(c_csbstr("1", "1")), T(" 1.00000000000000E+000")},
        {"_crsb(1) after _csbstr(\"1\", \"1\")", I(_crsb(1)), I(1)},
    };

    int passed = 0, failed = 0;
    for (const Case &c : cases) {
        if (equal(c.got, c.want)) {
            ++passed;
            continue;
        }
        ++failed;
        printf("FAIL %s: got ", c.call);
        show(c.got);
        printf(", want ");
        show(c.want);
        printf("\n");
    }
    for (const void *p : EVERY_EXPORT)
        if (!p) {
            ++failed;
            printf("FAIL an export has no address\n");
        }
    printf("link host: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
