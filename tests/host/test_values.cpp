// Values of every entry point, each operation through all its names.
#include <math.h>

#include "tests/host/invoke.h"

namespace {

// Shared by the helpers below. The library holds the written outputs, and outputs() begins by
// checking what they are after loading, so test_values calls nothing else before it.
HMODULE dll;

// The low 32 bits of this number are zero, so as a channel number it means channel 0, just as
// 4294967299 means channel 3.
const uint64_t TWO32 = 0x41F0000000000000ull; /* 2^32 */
// One more than the largest signed 64-bit integer. The rows for it, for 1e300, for the infinities
// and for QNAN expect channel 0, the seconds, and so a result below 60.
const uint64_t TWO63 = 0x43E0000000000000ull; /* 2^63 */

/* Result of one call as the host sees it: an integer or a pointer, a
   double's bits, a single's bits. */
uint64_t call(const OpEntry &en, const uint64_t *argv, char *kind)
{
    // What comes back is raw: the bits of the x87 value for kinds d and f, otherwise eax, which
    // for P and Q is still the pointer. Callers that want the value behind it go through
    // target_of.
    Result r = invoke(en.fn, *en.e, argv);
    *kind = en.e->result;
    if (en.e->result == 'd' || en.e->result == 'f') {
        /* The value left on the x87 stack must be exactly a double (or a
           single): its 80-bit form is the exact widening of that value. */
        uint64_t b = 0;
        char b1[32];
        CHECK(double_of_x87(r.st0, &b), "ST(0)=%s holds more than a double",
              x87_text(r.st0, b1, sizeof b1));
        double d = dval(b);
        if (en.e->result == 'f') {
            float f = (float)d;
            // Narrowing and widening again must give d back, or the register held more digits than
            // a single has. A NaN does not equal itself, so d != d lets it through.
            CHECK((double)f == d || d != d, "ST(0) holds more than a single: %.17g, expected %.9g",
                  d, (double)f);
            return fbits(f);
        }
        return dbits(d);
    }
    return r.eax;
}

/* A value of result kind k, for messages. */
const char *value_text(char k, uint64_t v, char *buf, size_t n)
{
    // The value must have been through target_of first. Q is then printed like f, and P falls to
    // the default like d, because v holds bits by that time and no longer an address.
    switch (k) {
    case 'i': snprintf(buf, n, "%d", (int32_t)v); break;
    case 'f':
    case 'Q': snprintf(buf, n, "%.9g (0x%08X)", (double)fval((uint32_t)v), (uint32_t)v); break;
    case 't': snprintf(buf, n, "%s", quoted((const char *)(uintptr_t)v).c_str()); break;
    default: snprintf(buf, n, "%.17g (0x%016llX)", dval(v), (unsigned long long)v); break;
    }
    return buf;
}

/* A result through a pointer: the value it points to (false for a null
   pointer); other results as they are. */
bool target_of(char kind, uint64_t *v)
{
    if (kind != 'P' && kind != 'Q')
        return true;
    // For a null pointer v stays 0 and only the return value tells. Otherwise the pointer is
    // replaced by the bits behind it, those of a single zero-extended as in the f results of call.
    if (!*v)
        return false;
    *v = kind == 'P' ? *(const uint64_t *)(uintptr_t)*v : *(const uint32_t *)(uintptr_t)*v;
    return true;
}

/* One call of en with argv, whose value must be want. */
void check_call(const OpEntry &en, const uint64_t *argv, uint64_t want)
{
    char kind, args[160], b1[96], b2[96];
    uint64_t got = call(en, argv, &kind);
    bool some = target_of(kind, &got);
    // Bits are compared, not numbers, so -0.0 does not pass for 0.0 and a NaN has to match
    // exactly. The message shows both values, which is why there are two buffers.
    CHECK(some && got == want, "%s(%s) gave %s, expected %s", en.label,
          args_text(*en.e, argv, args, sizeof args),
          some ? value_text(kind, got, b1, sizeof b1) : "NULL",
          value_text(kind, want, b2, sizeof b2));
}

/* One case: call every name of op with argv; result as the kind says. */
struct Case {
    const char *op;
    // Slots that a row leaves out are zero; the titre and detail rows fill none.
    uint64_t argv[2];
    // Decides which fields count: want for EQ and RANGE, text for TEXT, and neither for DATE,
    // whose bounds are fixed in run.
    enum { EQ, TEXT, RANGE, DATE } how;
    uint64_t want;    /* EQ: integer or bits; RANGE: a whole number below this double */
    const char *text; /* TEXT: expected name */
};

void run(const Case &c)
{
    OpEntry en[8];
    int n = entries_checked(dll, c.op, en, 8);
    for (int i = 0; i < n; ++i) {
        g_context = en[i].label;
        if (c.how == Case::EQ) {
            check_call(en[i], c.argv, c.want);
            continue;
        }
        char kind, args[160], b1[96];
        uint64_t got = call(en[i], c.argv, &kind);
        bool some = target_of(kind, &got);
        args_text(*en[i].e, c.argv, args, sizeof args);
        if (c.how == Case::TEXT) {
            const char *t = (const char *)(uintptr_t)got;
            CHECK(t && !strcmp(t, c.text), "%s(%s) gave %s, expected %s", en[i].label, args,
                  quoted(t).c_str(), quoted(c.text).c_str());
            continue;
        }
        // Each kind is brought to a double so that one check serves integers, singles and doubles.
        // The cast to int32_t comes first to keep the sign, so that a negative integer fails v >=
        // 0 instead of looking like a large positive one.
        double v = kind == 'i'                  ? (double)(int32_t)got
                   : kind == 'f' || kind == 'Q' ? fval((uint32_t)got)
                                                : dval(got);
        // A null pointer leaves got at 0, which by itself would pass as a whole number below the
        // bound. The checks that follow therefore test some as well.
        if (some)
            value_text(kind, got, b1, sizeof b1);
        else
            snprintf(b1, sizeof b1, "NULL");
        if (c.how == Case::DATE) /* a present-day date-time value */
            CHECK(some && v > 45000.0 && v < 3e6,
                  "%s(%s) gave %s, expected a present-day date-time value", en[i].label, args, b1);
        else
            CHECK(some && v >= 0 && v < dval(c.want) && v == floor(v),
                  "%s(%s) gave %s, expected a whole number "
                  "from 0 below %.17g",
                  en[i].label, args, b1, dval(c.want));
    }
    g_context = "";
}

/* Rows: a value, a text, a whole number from 0 below a bound, a
   present-day date-time value. */
// clang-format off
#define E(op, want, ...) {op, {__VA_ARGS__}, Case::EQ, want, 0}
// The integer and double views name some channels differently: channel 1 is "secondes dans jour"
// for nea but "seconde dans jour" for nead, so a text cannot be carried over from one to the
// other.
#define N(op, text, ...) {op, {__VA_ARGS__}, Case::TEXT, 0, text}
// The bound is given as the bits of a double even where the operation returns an integer, so D(60)
// serves ea as well as ead.
#define UNDER(op, bound, ...) {op, {__VA_ARGS__}, Case::RANGE, bound, 0}
#define NOW(op, ...) {op, {__VA_ARGS__}, Case::DATE, 0, 0}
// clang-format on

const char *const TITRE = "Appareil fictif";
// The two escapes are the UTF-8 bytes of one accented letter, and the q after them is no
// hexadecimal digit, so the second escape ends there. The text is compared byte for byte, down to
// the closing bracket that runs straight into the next word.
const char *const DETAIL =
    "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012";

// clang-format off
const Case INPUTS[] = {
    E("ea", 222, I(2)), E("ea", 333, I(3)), E("ea", 777, I(-1)),
    E("ea", 777, I(4)), UNDER("ea", D(60), I(0)), UNDER("ea", D(86400), I(1)),
    E("ead", D(333.33), I(3)), E("ead", D(-777), I(-1)), E("ead", D(-777), I(4)),
    UNDER("ead", D(60), I(0)), UNDER("ead", D(86400), I(1)),
    E("eb", 0, I(0)), E("eb", 1, I(1)), E("eb", 777, I(2)), E("eb", 777, I(-1)),
    N("nea", "seconde dans min", I(0)), N("nea", "secondes dans jour", I(1)),
    N("nea", "nombre 222", I(2)), N("nea", "nombre 333", I(3)), N("nea", "", I(4)),
    N("nead", "seconde dans jour", I(1)), N("nead", "date (fraction de jour)", I(2)),
    N("nead", "nombre 333.33", I(3)), N("nead", "", I(-1)),
    N("nsa", "SA fictive", I(0)), N("nsa", "", I(1)),
    N("nsad", "SA fictive", I(0)), N("nsad", "", I(-1)),
    N("neb", "EB fictive 0", I(0)), N("neb", "EB fictive 1", I(1)), N("neb", "", I(2)),
    N("nsb", "relais A", I(0)), N("nsb", "relais D", I(3)), N("nsb", "", I(4)),
    N("titre", TITRE),
    N("detail", DETAIL),
    N("titreparam", TITRE, I(123)),
    N("detailparam", DETAIL, I(-5)),
    N("titreparamdouble", TITRE, QNAN),
    N("detailparamdouble", DETAIL, D(-1.0)),
    /* channel numbers as doubles */
    E("eadouble", D(333.33), D(3.0)), E("eadouble", D(333.33), D(3.4)),
    E("eadouble", D(333.33), D(3.49999)), E("eadouble", D(-777), D(3.5)),
    NOW("eadouble", D(2.5)), NOW("ead", I(2)),
    NOW("eadouble", D(4294967298.0)), NOW("pead", I(2)), UNDER("eadouble", D(60), D(-0.4)),
    UNDER("eadouble", D(60), D(-0.5)), E("eadouble", D(-777), D(-1.5)),
    UNDER("eadouble", D(60), TWO32), E("eadouble", D(333.33), D(4294967299.0)),
    E("eadouble", D(-777), D(4294967295.0)), E("eadouble", D(-777), D(2147483648.0)),
    UNDER("eadouble", D(60), QNAN), UNDER("eadouble", D(60), PINF),
    UNDER("eadouble", D(60), NINF), UNDER("eadouble", D(60), TWO63),
    UNDER("eadouble", D(60), TWO63 | (1ull << 63)), UNDER("eadouble", D(60), D(1e300)),
    N("neadouble", "date (fraction de jour)", D(2.0)), N("neadouble", "date (fraction de jour)", D(1.5)),
    N("neadouble", "date (fraction de jour)", D(4294967298.0)), N("neadouble", "", D(2147483648.0)),
    N("neadouble", "seconde dans min", D(0.5)), N("neadouble", "seconde dans min", SNAN_D),
    N("nsadouble", "SA fictive", D(0.4)), N("nsadouble", "", D(0.6)),
    N("nebdouble", "EB fictive 0", D(0.5)), N("nebdouble", "", D(7.0)),
    N("nsbdouble", "relais D", D(3.0)), N("nsbdouble", "relais A", D(-0.5)),
    E("ebdouble", D(1.0), D(1.0)), E("ebdouble", D(777.0), D(2.0)),
    E("ebdouble", D(0.0), D(0.0)), E("ebdouble", D(1.0), D(4294967297.0)),
    /* single precision and pointer results */
    E("eas", 0x429B8A3D, I(0)), E("eas", 0x429B8A3D, I(3)), E("eas", 0x429B8A3D, I(-5)),
    E("pead", D(333.33), I(3)), E("pead", D(-777), I(9)), UNDER("pead", D(60), I(0)),
    E("peas", F(333.33f), I(3)), E("peas", F(-777.0f), I(9)), UNDER("peas", D(86400), I(1)),
};
// clang-format on

/* Writes read back through every read-back name. */
void check_reads(const char *op, uint64_t argv0, uint64_t want) { run(E(op, want, argv0)); }

// Each section writes through every name of one operation and reads back through every name of the
// matching read. The sections build on one another: the first leaves the integer output at 5, and
// that 5 must survive the sections that write the double output.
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
        // The value is returned as given, but the output keeps its low 16 bits: -1 reads back as
        // 65535, and 65541 as 5. The third pair names output 1, which is refused with 777 and
        // leaves the 5 in place.
        const uint64_t a[][2] = {{I(0), I(-1)}, {I(0), I(65536 + 5)}, {I(1), I(9)}};
        check_call(w[i], a[0], I(-1));
        check_reads("rsa", I(0), 65535);
        check_call(w[i], a[1], I(65541));
        check_reads("rsa", I(0), 5);
        check_call(w[i], a[2], I(777));
        check_reads("rsa", I(0), 5);
        check_reads("rsa", I(1), 777);
    }

    n = entries_of(dll, "sad", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        // Adding i gives each name its own value, so what is read back can be traced to the name
        // that wrote it.
        const uint64_t a[][2] = {{I(0), D(2.5 + i)}, {I(1), D(7.0)}, {I(0), SNAN_D}};
        check_call(w[i], a[0], D(2.5 + i));
        check_reads("rsad", I(0), D(2.5 + i));
        check_reads("rsa", I(0), 5); /* the integer view is a separate output */
        check_call(w[i], a[1], D(-777));
        check_reads("rsad", I(0), D(2.5 + i));
        /* a signalling NaN is kept, and comes back as a double result does */
        check_call(w[i], a[2], SNAN_Q);
        check_reads("rsad", I(0), SNAN_Q);
    }

    n = entries_of(dll, "sb", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        // The order matters: relay 2 is switched on first, so that the 5, which is returned as
        // given but does not mean on, can be seen to switch it off. Relays 4 and -1 lie outside 0
        // to 3.
        const uint64_t on[2] = {I(2), I(1)}, five[2] = {I(2), I(5)}, bad[2] = {I(4), I(1)},
                       neg[2] = {I(-1), I(1)};
        check_call(w[i], on, 1);
        check_reads("rsb", I(2), 1);
        check_call(w[i], five, 5);
        check_reads("rsb", I(2), 0);
        check_call(w[i], bad, 777);
        check_call(w[i], neg, 777);
        check_reads("rsb", I(-1), 777);
        check_reads("rsb", I(4), 777);
    }

    /* real-indexed writes */
    // clang-format off
    struct { double n, etat, ret; int on; } relays[] = {
        {0.0, 1.0, 1.0, 1}, {0.0, 0.4, 0.0, 0}, {0.0, 0.6, 1.0, 1}, {0.0, 1.5, 2.0, 0},
        {1.0, 4294967295.0, -1.0, 0}, {1.0, 4294967297.0, 1.0, 1}, {4.0, 1.0, 777.0, -1},
        {3.4, 1.0, 1.0, 1}, {-0.5, 0.5, 0.0, 0},
    };
    // clang-format on
    n = entries_of(dll, "sbdouble", w, 8);
    // Both numbers of a row are rounded before use. The state 1.5 becomes 2, is returned as 2.0
    // and leaves the relay off; 4294967297 is 2^32 + 1, becomes 1 and switches it on.
    for (int i = 0; i < n; ++i)
        for (const auto &r : relays) {
            g_context = w[i].label;
            const uint64_t a[2] = {D(r.n), D(r.etat)};
            check_call(w[i], a, D(r.ret));
            // on is -1 for relay 4, which has no state to compare. Its answer to a read is checked
            // once, after the loops.
            if (r.on >= 0)
                check_reads("rsbdouble", D(r.n), D(r.on));
        }
    check_reads("rsbdouble", D(4.0), D(777.0));

    n = entries_of(dll, "sadouble", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        // TWO32 picks output 0 again, and the -0.0 written there must keep its sign on the way in
        // and out.
        const uint64_t a[2] = {D(0.0), D(12.75 + i)}, b[2] = {D(1.0), D(3.0)},
                       c[2] = {TWO32, D(-0.0)};
        check_call(w[i], a, D(12.75 + i));
        check_reads("rsadouble", D(0.0), D(12.75 + i));
        // sadouble and sad write one and the same output, so the value must also show under the
        // integer channel number.
        check_reads("rsad", I(0), D(12.75 + i));
        check_call(w[i], b, D(-777.0));
        check_reads("rsadouble", D(0.4), D(12.75 + i));
        check_call(w[i], c, D(-0.0));
        check_reads("rsadouble", D(0.0), D(-0.0));
    }
    check_reads("rsa", I(0), 5);

    /* single precision writes and read-backs */
    n = entries_of(dll, "sas", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        // 0x00000001 is the smallest positive single, 2^-149. A double holds it exactly, so the
        // read-back below must give that tiny value and not 0.
        const uint64_t a[2] = {I(0), F(1.5f)}, b[2] = {I(1), F(1.5f)}, c[2] = {I(0), 0x00000001};
        check_call(w[i], a, F(1.5f));
        check_reads("rsad", I(0), D(1.5));
        check_call(w[i], b, F(-777.0f));
        check_call(w[i], c, 0x00000001);
        check_reads("rsad", I(0), D(1.401298464324817e-45));
    }
    // clang-format off
    struct { double stored; uint32_t single; } narrow[] = {
        {0.1, 0x3DCCCCCD}, {333.33, 0x43A6AA3D}, {1e300, 0x7F800000}, {-1e300, 0xFF800000},
        {-777.0, 0xC4424000}, {3.4028234663852886e38, 0x7F7FFFFF},
        {3.4028235677973366e38, 0x7F800000 /* halfway above the largest: to even, infinity */},
        {1.0000000596046448, 0x3F800000 /* halfway: to even */}, {1.0000001788139343, 0x3F800002},
        {1e-50, 0}, {-1e-50, 0x80000000},
    };
    // clang-format on
    for (const auto &c : narrow) {
        OpEntry s[4];
        // One name of sad is enough to store the value, since the section on sad has been through
        // them all. What is tested here is the narrowing on reading, through every name of rsas.
        int k = entries_of(dll, "sad", s, 4);
        char kind;
        const uint64_t a[2] = {I(0), D(c.stored)};
        if (k)
            call(s[0], a, &kind);
        // Narrowing goes to the nearest single, and to the even one on a tie: 1.0000000596046448
        // is halfway above 1 and falls back to it, while 1.0000001788139343 is halfway between
        // 0x3F800001 and 0x3F800002 and goes up to the second.
        check_reads("rsas", I(0), c.single);
    }
    check_reads("rsas", I(1), F(-777.0f));

    /* psad reads the caller's double once and leaves it alone; a null
       pointer writes nothing */
    n = entries_of(dll, "psad", w, 8);
    for (int i = 0; i < n; ++i) {
        g_context = w[i].label;
        double v = 2.25;
        // a writes, b names an output that does not exist and z passes a null pointer. The last
        // two must lead to -777 and leave the 2.25 that a stored.
        const uint64_t a[2] = {I(0), P(&v)}, b[2] = {I(1), P(&v)}, z[2] = {I(0), 0};
        check_call(w[i], a, D(2.25));
        CHECK(v == 2.25, "%s(0, &2.25) left the caller's double at %.17g, expected 2.25",
              w[i].label, v);
        check_reads("rsad", I(0), D(2.25));
        check_call(w[i], b, D(-777.0));
        check_call(w[i], z, D(-777.0));
        check_reads("rsad", I(0), D(2.25));
    }

    /* a value behind a returned pointer stays readable after other calls */
    OpEntry pe[4], pf[4];
    entries_of(dll, "pead", pe, 4);
    // The indexes used below rest on pead having at least one name and peas at least two.
    entries_of(dll, "peas", pf, 4);
    char k;
    const uint64_t three[1] = {I(3)};
    // call hands over the bare pointer, which check_call would have followed at once. It is read
    // only after two more calls, one of them yielding -777, so storage reused for a later result
    // would show.
    const uint64_t *pd = (const uint64_t *)(uintptr_t)call(pe[0], three, &k);
    const uint32_t *ps = (const uint32_t *)(uintptr_t)call(pf[1], three, &k);
    run(E("ea", 222, I(2)));
    run(E("eadouble", D(-777), D(4.0)));
    CHECK(*pd == D(333.33),
          "the double behind the pointer of %s(3) became %.17g after other calls, expected "
          "333.33",
          pe[0].label, dval(*pd));
    CHECK(*ps == F(333.33f),
          "the single behind the pointer of %s(3) became %.9g after other calls, expected %.9g",
          pf[1].label, (double)fval(*ps), (double)333.33f);
    g_context = "";
}

/* Typed pointers of each convention, as a host's compiler declares them,
   agree with the hand-laid calls. */
// clang-format off
typedef int (__attribute__((regparm(1))) *RegII)(int);
typedef int (__attribute__((regparm(2))) *RegIII)(int, int);
// The count covers the integer alone. The double travels on the stack, and stdcall has the callee
// remove it.
typedef double (__attribute__((regparm(1), stdcall)) *RegDID)(int, double);
// In C the first parameter lies nearest the return address, and here that place belongs to the
// operation's second argument. The two are therefore declared in reverse: writing 7.5 to output 0
// is the call (7.5, 0.0).
typedef double (__stdcall *RegDDD)(double xval, double x);   /* second argument nearest */
typedef double (__stdcall *StdDD)(double);
typedef double *(__attribute__((regparm(2))) *RegPIP)(int, double *);
typedef int (__stdcall *StdIII)(int, int);
typedef double (__stdcall *StdDID)(int, double);
typedef double (__stdcall *StdDDD)(double, double);
// Thanks to the prototype the float is passed as four bytes. Without one it would be widened to a
// double and the callee would find other bits in its place.
typedef float (__stdcall *StdFIF)(int, float);
typedef int (__cdecl *CdcIII)(int, int);
typedef double (__cdecl *CdcDID)(int, double);
typedef double (__cdecl *CdcDDD)(double, double);
typedef float (__cdecl *CdcFIF)(int, float);
// clang-format on

/* One call through a typed pointer: what it gave, and what it should. */
void typed_is(const char *call, double got, double want)
{
    // Integer results convert to double without loss, so a plain comparison serves every return
    // type used here.
    CHECK(got == want, "%s gave %.17g, expected %.17g", call, got, want);
}

// Each read checks the write just above it, so the statements must keep their order. The values
// 77, 78 and 79 differ so that a write without effect would leave the old number and be noticed.
void typed(void)
{
#define FN(T, name) ((T)entry(dll, name))
    typed_is("register sa(0, 77)", FN(RegIII, "sa")(0, 77), 77);
    typed_is("then register rsa(0)", FN(RegII, "rsa")(0), 77);
    typed_is("stdcall stdsa(0, 78)", FN(StdIII, "stdsa")(0, 78), 78);
    typed_is("then register rsa(0)", FN(RegII, "rsa")(0), 78);
    typed_is("cdecl _csa(0, 79)", FN(CdcIII, "_csa")(0, 79), 79);
    typed_is("then register rsa(0)", FN(RegII, "rsa")(0), 79);
    typed_is("register sb(3, 1)", FN(RegIII, "sb")(3, 1), 1);
    typed_is("then register rsb(3)", FN(RegII, "rsb")(3), 1);
    typed_is("register sad(0, 4.5)", FN(RegDID, "sad")(0, 4.5), 4.5);
    typed_is("then stdcall stdrsadouble(0.0)", FN(StdDD, "stdrsadouble")(0.0), 4.5);
    typed_is("stdcall stdsad(0, 5.5)", FN(StdDID, "stdsad")(0, 5.5), 5.5);
    typed_is("cdecl _csad(0, 6.5)", FN(CdcDID, "_csad")(0, 6.5), 6.5);
    typed_is("register sadouble(0.0, 7.5)", FN(RegDDD, "sadouble")(7.5, 0.0), 7.5);
    typed_is("register sad(1, 0.0)", FN(RegDID, "sad")(1, 0.0), -777.0);
    typed_is("stdcall stdsadouble(0.0, 8.5)", FN(StdDDD, "stdsadouble")(0.0, 8.5), 8.5);
    typed_is("cdecl _csadouble(0.0, 9.5)", FN(CdcDDD, "_csadouble")(0.0, 9.5), 9.5);
    // With the parameters reversed this is relay 2 and state 1, which is why the next line reads
    // relay 2.
    typed_is("register sbdouble(1.0, 2.0)", FN(RegDDD, "sbdouble")(1.0, 2.0), 1.0);
    typed_is("then register rsb(2)", FN(RegII, "rsb")(2), 1);
    typed_is("stdcall stdsas(0, 0.25)", FN(StdFIF, "stdsas")(0, 0.25f), 0.25f);
    typed_is("cdecl _csas(1, 0.25)", FN(CdcFIF, "_csas")(1, 0.25f), -777.0f);
    double v = 10.5;
    // The answer is a pointer to a double, and it is followed at once to compare the value.
    typed_is("register psad(0, &10.5)", *FN(RegPIP, "psad")(0, &v), 10.5);
#undef FN
}

}   // namespace

void test_values(void)
{
    dll = load_fantomio();
    outputs(); /* first: checks the load values */
    // These rows read inputs, names and titles but none of the written outputs, so it does not
    // matter what outputs() left behind.
    for (const Case &c : INPUTS)
        run(c);
    if (sizeof(void *) == 4) /* x64 has one convention: every call here is typed */
        typed();
    // Gives back the reference taken at the start. Once the last reference is gone Windows unloads
    // the library, and a later load begins with fresh outputs, on which the first checks of
    // outputs() depend.
    FreeLibrary(dll);
}
