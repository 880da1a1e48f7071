/*
 * The benchmark's sweep of values: every entry point whose work depends on
 * a double or a single, under every class of value a host sends it,
 * against the empty call of its shape and family.  Included by bench.cpp
 * after its harness (figure(), baseline(), row(), group); values::sweep()
 * registers the measurements and their targets.
 *
 *   - the read-backs of the analog output in the double and single views
 *     (rsad, rsas, and rsadouble on channel 0), by the value the output
 *     holds, and the writes that give their value back (sad, sas, and
 *     sadouble on channel 0), by the value written;
 *   - the real-indexed entry points, by the class of their double
 *     argument; for eadouble, the arguments that land on a channel that
 *     reads the clock are held against GetLocalTime, as the clock's own
 *     channels are.
 *
 * Doubles and singles go in and out as bits: an argument is passed as the
 * integer of its bits (the same bytes on the stack), so that no x87 load on
 * the host's side quiets a signalling NaN; a result is popped from the x87
 * stack unstored (in the 64-bit build, left in XMM0), so that the host's
 * store of a denormal is no part of the figure.  Each figure, and each empty call it is held against, is timed
 * so.  One record per class and host state; the tables show each sweep's
 * worst class.
 */
#ifndef FANTOMIO_BENCH_VALUES_H
#define FANTOMIO_BENCH_VALUES_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

#include "fp/bits.h"

namespace values {

/* Arguments as bits: a double's, a single's. */
struct D {
    uint64_t b;
};
struct S {
    uint32_t b;
};

/* The calls themselves are made by code that moves doubles and singles
   with SSE: whole, in one store each (an argument stored in two halves
   would stall the callee's load of it), and bit for bit (the x87 would
   quiet a signalling NaN). */
#define SSE_CODE __attribute__((target("sse2,fpmath=sse")))
SSE_CODE __attribute__((always_inline)) inline double arg(D a)
{
    double d;
    memcpy(&d, &a.b, 8);
    __asm__("" : "+x"(d));
    return d;
}
SSE_CODE __attribute__((always_inline)) inline float arg(S a)
{
    float f;
    memcpy(&f, &a.b, 4);
    __asm__("" : "+x"(f));
    return f;
}
SSE_CODE __attribute__((always_inline)) inline int arg(int n) { return n; }

struct Class {
    const char *name;
    uint64_t bits; /* a single's in the low half */
};

/* Values the double analog output holds, or a write gives it. */
static const std::vector<Class> &held(void)
{
    static const std::vector<Class> v = {
        {"0", 0},
        {"-0", 0x8000000000000000ull},
        {"12.5", bits_of(12.5)},
        {"0.1 (rounded to single)", bits_of(0.1)},
        {"3e38 (the single range's top)", bits_of(3e38)},
        {"1e300 (beyond the single range)", bits_of(1e300)},
        {"1e-300 (below the single range)", bits_of(1e-300)},
        {"1e-40 (a single subnormal)", bits_of(1e-40)},
        {"1e-310 (a double subnormal)", bits_of(1e-310)},
        {"+Inf", 0x7FF0000000000000ull},
        {"-Inf", 0xFFF0000000000000ull},
        {"NaN", 0x7FF8000000000000ull},
        {"signalling NaN", 0x7FF4000000000001ull},
    };
    return v;
}

/* Singles a host writes. */
static const std::vector<Class> &singles(void)
{
    static const std::vector<Class> v = {
        {"0", 0},
        {"-0", 0x80000000u},
        {"1.5", bits_of(1.5f)},
        {"1e-40 (subnormal)", bits_of(1e-40f)},
        {"+Inf", 0x7F800000u},
        {"-Inf", 0xFF800000u},
        {"NaN", 0x7FC00000u},
        {"signalling NaN", 0x7FA00001u},
    };
    return v;
}

/* Double arguments that hosts give as channels (and relay states). */
static const std::vector<Class> &channels(void)
{
    static const std::vector<Class> v = {
        {"0.0", 0},
        {"-0.0", 0x8000000000000000ull},
        {"1.0", bits_of(1.0)},
        {"3.0", bits_of(3.0)},
        {"7.0 (no channel)", bits_of(7.0)},
        {"0.5", bits_of(0.5)},
        {"1.5", bits_of(1.5)},
        {"2.5", bits_of(2.5)},
        {"-0.5", bits_of(-0.5)},
        {"3.49999", bits_of(3.49999)},
        {"1e-310 (subnormal)", bits_of(1e-310)},
        {"1e-300", bits_of(1e-300)},
        {"2^31", bits_of(0x1p31)},
        {"2^32", bits_of(0x1p32)},
        {"2^32+3 (channel 3)", bits_of(0x1p32 + 3)},
        {"2^52+3 (channel 3)", bits_of(0x1p52 + 3)},
        {"2^63", bits_of(0x1p63)},
        {"1e300", bits_of(1e300)},
        {"+Inf", 0x7FF0000000000000ull},
        {"-Inf", 0xFFF0000000000000ull},
        {"NaN", 0x7FF8000000000000ull},
        {"signalling NaN", 0x7FF4000000000001ull},
    };
    return v;
}

/* The channel a double argument names, by the rule: NaN, the infinities
   and magnitudes from 2^63 are channel 0 (the text sweep's too). */
static int32_t channel_of(uint64_t b)
{
    double x;
    memcpy(&x, &b, 8);
    if (!(fabs(x) < 0x1p63))
        return 0;
    return (int32_t)(uint32_t)(uint64_t)(int64_t)nearbyint(x);
}

/* A name for the registration tables, kept for the run. */
static const char *keep(const std::string &s)
{
    static std::vector<std::string *> all;
    all.push_back(new std::string(s));
    return all.back()->c_str();
}

static const double LIMIT = 2.0;

/* The output memory's setter, and what the sweeps leave in it: the value
   the text entry points' figures leave there, so that the figures that
   read it back without setting it see what they saw before. */
static DidStd set_output;
static const uint64_t LEFT = 0x4074D547AE147AE1ull;    /* 333.33 */
static const uint64_t NOTHING = 0x7FFFFFFFFFFFFFFFull; /* no value to hold first */

/* k calls of f(a...), with the output holding v first unless v is
   NOTHING; a floating-point result popped unstored, a text's pointer
   kept. */
template <class F, class A> SSE_CODE void run(uint64_t v, long k, F f, A a)
{
    if (v != NOTHING)
        set_output(0, arg(D{v}));
    auto x = arg(a);
    for (long i = 0; i < k; i++) {
        if constexpr (std::is_pointer_v<decltype(f(x))>)
            sink_p = f(x);
        else
            f(x);
    }
    if (v != NOTHING)
        set_output(0, arg(D{LEFT}));
}
template <class F, class A, class B> SSE_CODE void run(uint64_t v, long k, F f, A a, B b)
{
    if (v != NOTHING)
        set_output(0, arg(D{v}));
    auto x = arg(a);
    auto y = arg(b);
    for (long i = 0; i < k; i++)
        f(x, y);
    if (v != NOTHING)
        set_output(0, arg(D{LEFT}));
}
template <class F, class... A> std::function<void(long)> calls(uint64_t v, F f, A... a)
{
    return [=](long k) { run(v, k, f, a...); };
}

/* The families, as the names and the empty calls spell them. */
struct Fam {
    const char *word, *prefix, *suffix; /* "register", "", "_reg" */
};
static const Fam REG = {"register", "", "_reg"}, STD = {"stdcall", "std", "_std"},
                 CDC = {"cdecl", "_c", "_cdc"};

/* An entry point of the DLL, and the empty call of its shape and family
   (e_<shape><family>; where the register family's convention is the
   stdcall one, that one) with its figure.  Each sweep is a section of its
   own, its baseline its own too, taken together batch by batch: a figure
   and its baseline, and a figure under two host states, are then taken
   within milliseconds of each other, and see alike whatever else the
   machine runs. */
template <class F> struct Pair {
    std::string name;
    F fn;
    const char *base;
    int b;
};
static void begin_sweep(const std::string &name)
{
    group = section = keep(name);
    together = true;
}
static void end_sweep(void)
{
    group = nullptr;
    together = false;
}
template <class F, class... A>
bool pair(Pair<F> &p, HMODULE dll, HMODULE emp, const Fam &fam, const char *stem, const char *shape,
          const char *word, const std::string &sweep, A... a)
{
    bool as_std = !strcmp(fam.suffix, "_reg") && shape[2] == 'd'; /* d_d, d_dd, t_d */
    p.name = std::string(fam.prefix) + stem;
    p.fn = proc<F>(dll, p.name.c_str());
    F empty = proc<F>(emp, (std::string("e_") + shape + (as_std ? "_std" : fam.suffix)).c_str());
    if (!p.fn || !empty)
        return false;
    begin_sweep(p.name + sweep);
    p.base =
        keep(std::string("empty ") + word + " " + (as_std ? "stdcall" : fam.word) + ", popped");
    p.b = baseline(keep(std::string("empty call, ") + group), calls(NOTHING, empty, a...));
    return true;
}

/* One class of a sweep: the figure and its row. */
template <class F>
void sweep_row(const Pair<F> &p, const std::string &what, std::function<void(long)> loop)
{
    const char *w = keep(what);
    row(w, figure(w, std::move(loop)), p.base, {p.b}, LIMIT);
}

/* The analog output read back in the double and single views (rsad, rsas)
   and through channel 0.0 (rsadouble), by the value it holds. */
template <class F, class A>
void read_backs(HMODULE dll, HMODULE emp, const Fam &fam, const char *stem, const char *shape,
                const char *word, const char *arg_text, A arg)
{
    Pair<F> p;
    if (!pair(p, dll, emp, fam, stem, shape, word,
              std::string("(") + arg_text + "), by the value held", arg))
        return;
    for (const Class &c : held())
        sweep_row(p, p.name + "(" + arg_text + "), held " + c.name, calls(c.bits, p.fn, arg));
    end_sweep();
}

/* The writes that give the value written back: sad(0, v), sas(0, v), and
   sadouble(0.0, v), whose register form takes its arguments the other way
   round. */
template <class F, class N, class V>
void writes(HMODULE dll, HMODULE emp, const Fam &fam, const char *stem, const char *shape,
            const char *word, const char *zero, N n, V fixed, const std::vector<Class> &classes)
{
    Pair<F> p;
    bool reversed = !strcmp(fam.suffix, "_reg") && !strcmp(shape, "d_dd");
    if (!pair(p, dll, emp, fam, stem, shape, word,
              std::string("(") + zero + ", v), by the value written", n, fixed))
        return;
    for (const Class &c : classes) {
        std::string what = p.name + "(" + zero + ", v), v = " + c.name;
        V v{(decltype(V::b))c.bits};
        if constexpr (std::is_same_v<N, V>)
            if (reversed) {
                sweep_row(p, what, calls(NOTHING, p.fn, v, n));
                continue;
            }
        sweep_row(p, what, calls(NOTHING, p.fn, n, v));
    }
    end_sweep();
}

/* A real-indexed entry point by the class of a double argument: the only
   one (with the output holding v first, unless NOTHING), the first of
   two with the second fixed, or the second with the first 0.0. */
enum Arg { ONLY, FIRST, SECOND };
template <class F>
void by_argument(HMODULE dll, HMODULE emp, const Fam &fam, const char *stem, const char *shape,
                 const char *word, Arg which, uint64_t other = 0, const char *other_text = "",
                 uint64_t hold = NOTHING, bool (*only)(uint64_t) = nullptr)
{
    Pair<F> p;
    bool reversed = which != ONLY && !strcmp(fam.suffix, "_reg");
    std::string o = other_text;
    std::string sweep = which == ONLY    ? "(X), by X"
                        : which == FIRST ? "(X, " + o + "), by X"
                                         : "(0.0, X), by X";
    bool ok;
    if constexpr (std::is_invocable_v<F, double, double>)
        ok = pair(p, dll, emp, fam, stem, shape, word, sweep, D{0}, D{0});
    else
        ok = pair(p, dll, emp, fam, stem, shape, word, sweep, D{0});
    if (!ok)
        return;
    for (const Class &c : channels()) {
        if (only && !only(c.bits))
            continue;
        std::string what = p.name + sweep.substr(0, sweep.find(", by")) + ", X = " + c.name;
        uint64_t x = which == SECOND ? 0 : c.bits, y = which == SECOND ? c.bits : other;
        if constexpr (std::is_invocable_v<F, double, double>)
            sweep_row(p, what,
                      reversed ? calls(hold, p.fn, D{y}, D{x}) : calls(hold, p.fn, D{x}, D{y}));
        else
            sweep_row(p, what, calls(hold, p.fn, D{x}));
    }
    end_sweep();
}

/* eadouble by the class of X, on the channels that read the clock: held
   against GetLocalTime, batch by batch, with the targets of those channels
   (date and time: one more rounding). */
static bool on_clock(uint64_t x) { return (uint32_t)channel_of(x) < 3; }
static bool off_clock(uint64_t x) { return !on_clock(x); }
template <class F> void on_the_clock(HMODULE dll, const Fam &fam, int local_time, const char *lt)
{
    std::string name = std::string(fam.prefix) + "eadouble";
    F fn = proc<F>(dll, name.c_str());
    if (!fn)
        return;
    group = keep(name + "(X) on the clock's channels, by X");
    for (const Class &c : channels()) {
        if (!on_clock(c.bits))
            continue;
        const char *w = keep(name + "(X), X = " + c.name);
        row(w, figure(w, calls(NOTHING, fn, D{c.bits})), lt, {local_time},
            channel_of(c.bits) == 2 ? 1.06 : 1.03);
    }
    group = nullptr;
}

/* Every sweep, registered. */
static void sweep(HMODULE dll, HMODULE emp)
{
    set_output = proc<DidStd>(dll, "stdsad");
    if (!set_output)
        return;
    const uint64_t TWELVE_5 = 0x4029000000000000ull, ONE = 0x3FF0000000000000ull;
    const char *di = "double(int)", *si = "single(int)", *dd = "double(double)",
               *did = "double(int, double)", *sis = "single(int, single)",
               *ddd = "double(double, double)", *td = "text(double)";

    read_backs<DiReg>(dll, emp, REG, "rsad", "d_i", di, "0", 0);
    read_backs<DiStd>(dll, emp, STD, "rsad", "d_i", di, "0", 0);
    read_backs<DiCdc>(dll, emp, CDC, "rsad", "d_i", di, "0", 0);
    read_backs<SiStd>(dll, emp, STD, "rsas", "s_i", si, "0", 0);
    read_backs<SiCdc>(dll, emp, CDC, "rsas", "s_i", si, "0", 0);
    read_backs<DdStd>(dll, emp, REG, "rsadouble", "d_d", dd, "0.0", D{0});
    read_backs<DdStd>(dll, emp, STD, "rsadouble", "d_d", dd, "0.0", D{0});
    read_backs<DdCdc>(dll, emp, CDC, "rsadouble", "d_d", dd, "0.0", D{0});
    writes<DidReg>(dll, emp, REG, "sad", "d_id", did, "0", 0, D{TWELVE_5}, held());
    writes<DidStd>(dll, emp, STD, "sad", "d_id", did, "0", 0, D{TWELVE_5}, held());
    writes<DidCdc>(dll, emp, CDC, "sad", "d_id", did, "0", 0, D{TWELVE_5}, held());
    writes<SisStd>(dll, emp, STD, "sas", "s_is", sis, "0", 0, S{0x3FC00000u}, singles());
    writes<SisCdc>(dll, emp, CDC, "sas", "s_is", sis, "0", 0, S{0x3FC00000u}, singles());
    writes<DddStd>(dll, emp, REG, "sadouble", "d_dd", ddd, "0.0", D{0}, D{TWELVE_5}, held());
    writes<DddStd>(dll, emp, STD, "sadouble", "d_dd", ddd, "0.0", D{0}, D{TWELVE_5}, held());
    writes<DddCdc>(dll, emp, CDC, "sadouble", "d_dd", ddd, "0.0", D{0}, D{TWELVE_5}, held());

    for (const Fam *fam : {&REG, &STD, &CDC}) {
        bool cdc = fam == &CDC;
        for (const char *stem : {"ebdouble", "rsbdouble", "rsadouble"}) {
            uint64_t hold = !strcmp(stem, "rsadouble") ? TWELVE_5 : NOTHING;
            cdc ? by_argument<DdCdc>(dll, emp, *fam, stem, "d_d", dd, ONLY, 0, "", hold)
                : by_argument<DdStd>(dll, emp, *fam, stem, "d_d", dd, ONLY, 0, "", hold);
        }
        for (const char *stem : {"neadouble", "nsadouble", "nebdouble", "nsbdouble"})
            cdc ? by_argument<TdCdc>(dll, emp, *fam, stem, "t_d", td, ONLY)
                : by_argument<TdStd>(dll, emp, *fam, stem, "t_d", td, ONLY);
        cdc ? by_argument<DddCdc>(dll, emp, *fam, "sadouble", "d_dd", ddd, FIRST, TWELVE_5, "12.5")
            : by_argument<DddStd>(dll, emp, *fam, "sadouble", "d_dd", ddd, FIRST, TWELVE_5, "12.5");
        for (Arg a : {FIRST, SECOND})
            cdc ? by_argument<DddCdc>(dll, emp, *fam, "sbdouble", "d_dd", ddd, a, ONE, "1.0")
                : by_argument<DddStd>(dll, emp, *fam, "sbdouble", "d_dd", ddd, a, ONE, "1.0");
    }
    for (const Fam *fam : {&REG, &STD, &CDC})
        fam == &CDC ? by_argument<DdCdc>(dll, emp, *fam, "eadouble", "d_d", dd, ONLY, 0, "",
                                         NOTHING, off_clock)
                    : by_argument<DdStd>(dll, emp, *fam, "eadouble", "d_d", dd, ONLY, 0, "",
                                         NOTHING, off_clock);

    section = "real-indexed entry points on the clock's channels";
    together = true;
    auto get_local_time =
        proc<void(__stdcall *)(SYSTEMTIME *)>(GetModuleHandleA("kernel32.dll"), "GetLocalTime");
    const char *lt = "GetLocalTime, beside eadouble";
    int b = baseline(lt, [=](long k) {
        SYSTEMTIME st;
        for (long i = 0; i < k; i++) {
            get_local_time(&st);
            sink_i = st.wMilliseconds;
        }
    });
    on_the_clock<DdStd>(dll, REG, b, lt);
    on_the_clock<DdStd>(dll, STD, b, lt);
    on_the_clock<DdCdc>(dll, CDC, b, lt);
    together = false;
    set_output(0, LEFT);
}

}   // namespace values

#endif
