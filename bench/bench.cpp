/*
 * fantomio-bench.exe FANTOMIO.dll BENCHEMPTY.dll [results.json]
 *
 * Times FANTOMIO.dll's entry points against baselines measured in the same
 * run: an empty exported function of the same shape (BENCHEMPTY.dll, built
 * with the same flags), a bare GetLocalTime, msvcrt's _snprintf and strtod
 * and the C++ library's to_chars and from_chars.  The two number-text
 * conversions are linked in directly and timed on their own as well.
 *
 * Every figure is the median, over REPS batches after WARMUP batches, of
 * the time per call in a batch of a few milliseconds.  Calls go through
 * function pointers obtained at run time, so nothing is inlined, and every
 * result is stored to a volatile sink.  The figures include the loop around
 * the call.  Prints a table of figures, ratios and targets (met or missed)
 * and writes the same as JSON.  Nothing fails on a missed target.
 */
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "numtext.h"

/* ---------------------------------------------------------------------- */
/* Timing                                                                  */
/* ---------------------------------------------------------------------- */

enum { REPS = 15, WARMUP = 3 };
static const double BATCH_NS = 3e6;    /* a batch lasts about 3 ms */
static double ns_per_tick;

static inline int64_t ticks(void)
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

/* Results go here, so that no call can be dropped. */
static volatile int sink_i;
static volatile double sink_d;
static const void *volatile sink_p;

/* Median time per call of loop(n), which makes n calls. */
template <class Loop> static double per_call(Loop loop)
{
    long n = 16;
    for (;;) {                        /* batch size: about BATCH_NS */
        int64_t t0 = ticks();
        loop(n);
        double ns = (double)(ticks() - t0) * ns_per_tick;
        if (ns > BATCH_NS / 8 || n >= (1L << 26)) {
            n = std::max(1L, (long)(n * (BATCH_NS / std::max(ns, 1.0))));
            break;
        }
        n *= 8;
    }
    for (int w = 0; w < WARMUP; w++)
        loop(n);
    double v[REPS];
    for (int r = 0; r < REPS; r++) {
        int64_t t0 = ticks();
        loop(n);
        v[r] = (double)(ticks() - t0) * ns_per_tick / (double)n;
    }
    std::sort(v, v + REPS);
    return v[REPS / 2];
}

/* ---------------------------------------------------------------------- */
/* Shapes of the functions called                                          */
/* ---------------------------------------------------------------------- */

#define REG1 __attribute__((regparm(1)))
typedef int (REG1 *IiReg)(int);
typedef int (__stdcall *IiStd)(int);
typedef int (__cdecl *IiCdc)(int);
typedef double (REG1 *DiReg)(int);
typedef double (__stdcall *DiStd)(int);
typedef double (__cdecl *DiCdc)(int);
typedef double (__stdcall *DdStd)(double);      /* the register family's too */
typedef float (__stdcall *SiStd)(int);
typedef double *(REG1 *PdReg)(int);
typedef const char *(__stdcall *TtStd)(const char *);
typedef const char *(__cdecl *TtCdc)(const char *);
typedef const char *(__stdcall *TttStd)(const char *, const char *);
typedef const char *(__cdecl *TttCdc)(const char *, const char *);
typedef void (__stdcall *LocalTime)(SYSTEMTIME *);
typedef int (__cdecl *Snprintf)(char *, size_t, const char *, ...);
typedef double (__cdecl *Strtod)(const char *, char **);

static int missing;

template <class F> static F proc(HMODULE m, const char *name)
{
    FARPROC p = m ? GetProcAddress(m, name) : nullptr;
    if (!p) {
        fprintf(stderr, "missing: %s\n", name);
        ++missing;
    }
    return (F)(void *)p;
}

/* ---------------------------------------------------------------------- */
/* Inputs                                                                  */
/* ---------------------------------------------------------------------- */

enum { NIN = 1024 };   /* inputs per set, used in turn */

static uint64_t rng = 0x9E3779B97F4A7C15ull;
static uint64_t next_random(void)
{
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

/* Random finite doubles m x 10^e, 1 <= m < 10, |e| <= emax, either sign. */
static void random_doubles(double *out, int emax)
{
    for (int i = 0; i < NIN; i++) {
        double x;
        do {
            double m = 1 + 9 * (double)(next_random() >> 11) * 0x1p-53;
            int e = (int)(next_random() % (uint64_t)(2 * emax + 1)) - emax;
            x = m * pow(10.0, e);
        } while (!isfinite(x) || x == 0);
        out[i] = next_random() & 1 ? -x : x;
    }
}

static uint64_t bits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
static double value(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }

/* A set of texts, with what each reader is given: NOMBREDECHAINE and strtod
   the whole text, from_chars the text after its leading blanks (it takes
   none). */
struct Texts {
    char text[NIN][CHAINE_MAX];
    size_t len[NIN];
    const char *fc_first[NIN], *fc_last[NIN];
    void index(void)
    {
        for (int i = 0; i < NIN; i++) {
            len[i] = strlen(text[i]);
            fc_first[i] = text[i] + strspn(text[i], " ");
            fc_last[i] = text[i] + len[i];
        }
    }
};

/* ---------------------------------------------------------------------- */
/* The table                                                               */
/* ---------------------------------------------------------------------- */

struct Row {
    char what[64];
    double ns;
    char base[64];
    double base_ns;
    double limit;      /* the target: ns / base_ns at most this */
};
static Row rows[64];
static int nrows;

static void row(const char *what, double ns, const char *base, double base_ns, double limit)
{
    Row &r = rows[nrows++];
    snprintf(r.what, sizeof r.what, "%s", what);
    snprintf(r.base, sizeof r.base, "%s", base);
    r.ns = ns;
    r.base_ns = base_ns;
    r.limit = limit;
}

struct Figure { char what[64]; double ns; };
static Figure figures[96];
static int nfigures;

/* A measured figure, kept for the JSON and printed at once. */
static double figure(const char *what, double ns)
{
    Figure &f = figures[nfigures++];
    snprintf(f.what, sizeof f.what, "%s", what);
    f.ns = ns;
    printf("  %-44s %9.1f ns\n", what, ns);
    return ns;
}

static void print_table(void)
{
    int met = 0;
    printf("\n%-40s %8s   %-40s %8s %7s %7s\n", "measured", "ns", "baseline", "ns", "ratio", "target");
    for (int i = 0; i < nrows; i++) {
        const Row &r = rows[i];
        double ratio = r.ns / r.base_ns;
        bool ok = ratio <= r.limit;
        met += ok;
        printf("%-40s %8.1f   %-40s %8.1f %7.2f %6s%.2f  %s\n", r.what, r.ns, r.base, r.base_ns,
               ratio, "<=", r.limit, ok ? "met" : "MISSED");
    }
    printf("\ntargets: %d met, %d missed\n", met, nrows - met);
}

static void write_json(const char *path)
{
    FILE *f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    fprintf(f, "{\n  \"unit\": \"ns per call, median of %d batches\",\n  \"figures\": [\n", REPS);
    for (int i = 0; i < nfigures; i++)
        fprintf(f, "    {\"what\": \"%s\", \"ns\": %.2f}%s\n", figures[i].what, figures[i].ns,
                i + 1 < nfigures ? "," : "");
    fprintf(f, "  ],\n  \"targets\": [\n");
    for (int i = 0; i < nrows; i++) {
        const Row &r = rows[i];
        double ratio = r.ns / r.base_ns;
        fprintf(f,
                "    {\"what\": \"%s\", \"ns\": %.2f, \"baseline\": \"%s\", \"baseline_ns\": %.2f, "
                "\"ratio\": %.3f, \"limit\": %.2f, \"met\": %s}%s\n",
                r.what, r.ns, r.base, r.base_ns, ratio, r.limit, ratio <= r.limit ? "true" : "false",
                i + 1 < nrows ? "," : "");
    }
    fprintf(f, "  ]\n}\n");
    fclose(f);
}

/* ---------------------------------------------------------------------- */

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: fantomio-bench FANTOMIO.dll BENCHEMPTY.dll [results.json]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    ns_per_tick = 1e9 / (double)freq.QuadPart;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);

    HMODULE dll = LoadLibraryA(argv[1]);
    HMODULE emp = LoadLibraryA(argv[2]);
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    HMODULE crt = LoadLibraryA("msvcrt.dll");    /* the system's, not MinGW's */
    if (!dll || !emp || !crt) {
        fprintf(stderr, "cannot load %s, %s or msvcrt.dll\n", argv[1], argv[2]);
        return 2;
    }

    /* Baselines. */
    auto e_i_i_reg = proc<IiReg>(emp, "e_i_i_reg");
    auto e_i_i_std = proc<IiStd>(emp, "e_i_i_std");
    auto e_i_i_cdc = proc<IiCdc>(emp, "e_i_i_cdc");
    auto e_d_i_reg = proc<DiReg>(emp, "e_d_i_reg");
    auto e_d_i_std = proc<DiStd>(emp, "e_d_i_std");
    auto e_d_i_cdc = proc<DiCdc>(emp, "e_d_i_cdc");
    auto e_d_d_std = proc<DdStd>(emp, "e_d_d_std");
    auto e_s_i_std = proc<SiStd>(emp, "e_s_i_std");
    auto e_pd_i_reg = proc<PdReg>(emp, "e_pd_i_reg");
    auto e_t_t_std = proc<TtStd>(emp, "e_t_t_std");
    auto e_scope_std = proc<IiStd>(emp, "e_scope_std");
    auto e_x87_std = proc<DiStd>(emp, "e_x87_std");
    auto get_local_time = proc<LocalTime>(k32, "GetLocalTime");
    auto crt_snprintf = proc<Snprintf>(crt, "_snprintf");
    auto crt_strtod = proc<Strtod>(crt, "strtod");

    /* FANTOMIO.dll. */
    auto ea = proc<IiReg>(dll, "ea");
    auto stdea = proc<IiStd>(dll, "stdea");
    auto _cea = proc<IiCdc>(dll, "_cea");
    auto ead = proc<DiReg>(dll, "ead");
    auto stdead = proc<DiStd>(dll, "stdead");
    auto _cead = proc<DiCdc>(dll, "_cead");
    auto eadouble = proc<DdStd>(dll, "eadouble");
    auto stdrsas = proc<SiStd>(dll, "stdrsas");
    auto pead = proc<PdReg>(dll, "pead");
    if (missing)
        return 2;

    /* The conversions linked in, called through pointers like the rest. */
    size_t (*volatile to_text)(uint64_t, char *) = CHAINEDENOMBRE;
    uint64_t (*volatile from_text)(const char *, size_t) = NOMBREDECHAINE;
    uint64_t (*volatile from_arg)(const char *) = NOMBREDUTEXTE;

    printf("FANTOMIO.dll benchmark: ns per call, median of %d batches of about %.0f ms\n\n", REPS,
           BATCH_NS / 1e6);

    /* ---- Empty calls and the core operations ---------------------------- */
    printf("calls\n");
    double b_i_reg = figure("empty int(int) register", per_call([&](long n) {
        IiReg f = e_i_i_reg; for (long i = 0; i < n; i++) sink_i = f(3); }));
    double b_i_std = figure("empty int(int) stdcall", per_call([&](long n) {
        IiStd f = e_i_i_std; for (long i = 0; i < n; i++) sink_i = f(3); }));
    double b_i_cdc = figure("empty int(int) cdecl", per_call([&](long n) {
        IiCdc f = e_i_i_cdc; for (long i = 0; i < n; i++) sink_i = f(3); }));
    double b_d_reg = figure("empty double(int) register", per_call([&](long n) {
        DiReg f = e_d_i_reg; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double b_d_std = figure("empty double(int) stdcall", per_call([&](long n) {
        DiStd f = e_d_i_std; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double b_d_cdc = figure("empty double(int) cdecl", per_call([&](long n) {
        DiCdc f = e_d_i_cdc; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double b_dd = figure("empty double(double) stdcall", per_call([&](long n) {
        DdStd f = e_d_d_std; for (long i = 0; i < n; i++) sink_d = f(3.0); }));
    double b_si = figure("empty single(int) stdcall", per_call([&](long n) {
        SiStd f = e_s_i_std; for (long i = 0; i < n; i++) sink_d = f(0); }));
    double b_pd = figure("empty double *(int) register", per_call([&](long n) {
        PdReg f = e_pd_i_reg; for (long i = 0; i < n; i++) sink_p = f(3); }));
    figure("empty text(text) stdcall", per_call([&](long n) {
        TtStd f = e_t_t_std; for (long i = 0; i < n; i++) sink_p = f("3"); }));
    /* Where a double entry point's time goes (not baselines of a target). */
    figure("empty int(int) stdcall + FPU scope", per_call([&](long n) {
        IiStd f = e_scope_std; for (long i = 0; i < n; i++) sink_i = f(3); }));
    figure("empty double(int) stdcall + extended result", per_call([&](long n) {
        DiStd f = e_x87_std; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double b_clock = figure("GetLocalTime", per_call([&](long n) {
        LocalTime f = get_local_time; SYSTEMTIME st;
        for (long i = 0; i < n; i++) { f(&st); sink_i = st.wMilliseconds; } }));

    double t_ea = figure("ea(3)", per_call([&](long n) {
        IiReg f = ea; for (long i = 0; i < n; i++) sink_i = f(3); }));
    double t_stdea = figure("stdea(3)", per_call([&](long n) {
        IiStd f = stdea; for (long i = 0; i < n; i++) sink_i = f(3); }));
    double t_cea = figure("_cea(3)", per_call([&](long n) {
        IiCdc f = _cea; for (long i = 0; i < n; i++) sink_i = f(3); }));
    double t_ead = figure("ead(3)", per_call([&](long n) {
        DiReg f = ead; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double t_stdead = figure("stdead(3)", per_call([&](long n) {
        DiStd f = stdead; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double t_cead = figure("_cead(3)", per_call([&](long n) {
        DiCdc f = _cead; for (long i = 0; i < n; i++) sink_d = f(3); }));
    double t_ea0 = figure("ea(0) seconds in the minute", per_call([&](long n) {
        IiReg f = ea; for (long i = 0; i < n; i++) sink_i = f(0); }));
    double t_ea1 = figure("ea(1) seconds since midnight", per_call([&](long n) {
        IiReg f = ea; for (long i = 0; i < n; i++) sink_i = f(1); }));
    double t_ead2 = figure("ead(2) date and time", per_call([&](long n) {
        DiReg f = ead; for (long i = 0; i < n; i++) sink_d = f(2); }));
    double t_eadouble = figure("eadouble(3.0)", per_call([&](long n) {
        DdStd f = eadouble; for (long i = 0; i < n; i++) sink_d = f(3.0); }));
    double t_rsas = figure("stdrsas(0)", per_call([&](long n) {
        SiStd f = stdrsas; for (long i = 0; i < n; i++) sink_d = f(0); }));
    double t_pead = figure("pead(3)", per_call([&](long n) {
        PdReg f = pead; for (long i = 0; i < n; i++) sink_p = f(3); }));

    /* ---- Number to text ------------------------------------------------- */
    static double typical[NIN], extreme[NIN];
    random_doubles(typical, 20);
    random_doubles(extreme, 308);
    static char out[64];

    printf("\nnumber to text\n");
    auto time_to_text = [&](const double *xs) {
        return per_call([&](long n) {
            auto f = to_text;
            for (long i = 0; i < n; i++) sink_i = (int)f(bits(xs[i & (NIN - 1)]), out);
        });
    };
    auto time_to_chars = [&](const double *xs) {
        return per_call([&](long n) {
            for (long i = 0; i < n; i++)
                sink_p = std::to_chars(out, out + sizeof out, xs[i & (NIN - 1)],
                                       std::chars_format::scientific, 14).ptr;
        });
    };
    auto time_snprintf = [&](const double *xs) {
        return per_call([&](long n) {
            Snprintf f = crt_snprintf;
            for (long i = 0; i < n; i++) sink_i = f(out, sizeof out, "%.14E", xs[i & (NIN - 1)]);
        });
    };
    double t_cn20 = figure("CHAINEDENOMBRE, exponents within 20", time_to_text(typical));
    double b_tc20 = figure("to_chars scientific 14, exponents within 20", time_to_chars(typical));
    figure("_snprintf %.14E, exponents within 20", time_snprintf(typical));
    double t_cn308 = figure("CHAINEDENOMBRE, exponents within 308", time_to_text(extreme));
    figure("to_chars scientific 14, exponents within 308", time_to_chars(extreme));
    double b_sn308 = figure("_snprintf %.14E, exponents within 308", time_snprintf(extreme));

    /* ---- Text to number ------------------------------------------------- */
    static Texts numtexts, shorts;
    {
        double xs[NIN];
        random_doubles(xs, 20);
        for (int i = 0; i < NIN; i++)
            CHAINEDENOMBRE(bits(xs[i]), numtexts.text[i]);
        numtexts.index();
        /* Short texts as hosts type them: "7", "42", "-3", "2.5", "0.25", "1e3". */
        static const char *const forms[] = {"%u", "%u%u", "-%u", "%u.%u", "0.%u%u", "%ue%u"};
        for (int i = 0; i < NIN; i++)
            snprintf(shorts.text[i], CHAINE_MAX, forms[next_random() % 6],
                     (unsigned)(next_random() % 10), (unsigned)(next_random() % 10));
        shorts.index();
    }

    printf("\ntext to number\n");
    auto time_from_text = [&](const Texts &t) {
        return per_call([&](long n) {
            auto f = from_text;
            for (long i = 0; i < n; i++) { int k = i & (NIN - 1); sink_d = value(f(t.text[k], t.len[k])); }
        });
    };
    auto time_from_chars = [&](const Texts &t) {
        return per_call([&](long n) {
            for (long i = 0; i < n; i++) {
                int k = i & (NIN - 1);
                double d;
                std::from_chars(t.fc_first[k], t.fc_last[k], d);
                sink_d = d;
            }
        });
    };
    auto time_strtod = [&](const Texts &t) {
        return per_call([&](long n) {
            Strtod f = crt_strtod;
            for (long i = 0; i < n; i++) sink_d = f(t.text[i & (NIN - 1)], nullptr);
        });
    };
    double t_nd22 = figure("NOMBREDECHAINE, 22-character number texts", time_from_text(numtexts));
    double b_fc22 = figure("from_chars, 22-character number texts", time_from_chars(numtexts));
    double b_st22 = figure("strtod, 22-character number texts", time_strtod(numtexts));
    double t_ndsh = figure("NOMBREDECHAINE, short texts", time_from_text(shorts));
    double b_fcsh = figure("from_chars, short texts", time_from_chars(shorts));
    double b_stsh = figure("strtod, short texts", time_strtod(shorts));

    /* ---- Text entry points ---------------------------------------------- */
    /* Each against the conversions it makes, timed on the same texts and
       values: its arguments read (NOMBREDUTEXTE) and, for a value, its
       result written (CHAINEDENOMBRE). */
    struct TextEntry { const char *name; char shape; const char *x, *y; };
    static const TextEntry entries[] = {
        {"stdeadstr", 'v', "3", 0},          {"_ceadstr", 'v', "3", 0},
        {"stdneadstr", 'n', "3", 0},         {"_cneadstr", 'n', "3", 0},
        {"stdsadstr", 'w', "0", " 3.33330000000000E+002"},
        {"_csadstr", 'w', "0", " 3.33330000000000E+002"},
        {"stdnsadstr", 'n', "0", 0},         {"_cnsadstr", 'n', "0", 0},
        {"stdebstr", 'v', "1", 0},           {"_cebstr", 'v', "1", 0},
        {"stdnebstr", 'n', "1", 0},          {"_cnebstr", 'n', "1", 0},
        {"stdsbstr", 'w', "2", "1"},         {"_csbstr", 'w', "2", "1"},
        {"stdnsbstr", 'n', "2", 0},          {"_cnsbstr", 'n', "2", 0},
    };
    auto time_arg = [&](const char *z) {
        return per_call([&](long n) { auto f = from_arg; for (long i = 0; i < n; i++) sink_d = value(f(z)); });
    };
    auto time_write = [&](uint64_t v) {
        return per_call([&](long n) { auto f = to_text; for (long i = 0; i < n; i++) sink_i = (int)f(v, out); });
    };

    printf("\ntext entry points\n");
    for (const TextEntry &e : entries) {
        bool std_ = e.name[0] == 's';
        const char *res = nullptr;
        double ns;
        char what[64];
        snprintf(what, sizeof what, e.y ? "%s(\"%s\", \"%s\")" : "%s(\"%s\")", e.name, e.x,
                 e.y ? (e.y[0] == ' ' ? "333.33 text" : e.y) : "");
        if (e.shape == 'w') {
            TttStd fs = proc<TttStd>(dll, e.name);
            TttCdc fc = (TttCdc)fs;
            if (!fs)
                continue;
            res = std_ ? fs(e.x, e.y) : fc(e.x, e.y);
            ns = std_ ? per_call([&](long n) { TttStd f = fs; for (long i = 0; i < n; i++) sink_p = f(e.x, e.y); })
                      : per_call([&](long n) { TttCdc f = fc; for (long i = 0; i < n; i++) sink_p = f(e.x, e.y); });
        } else {
            TtStd fs = proc<TtStd>(dll, e.name);
            TtCdc fc = (TtCdc)fs;
            if (!fs)
                continue;
            res = std_ ? fs(e.x) : fc(e.x);
            ns = std_ ? per_call([&](long n) { TtStd f = fs; for (long i = 0; i < n; i++) sink_p = f(e.x); })
                      : per_call([&](long n) { TtCdc f = fc; for (long i = 0; i < n; i++) sink_p = f(e.x); });
        }
        figure(what, ns);
        double conv = time_arg(e.x) + (e.y ? time_arg(e.y) : 0);
        if (e.shape != 'n')
            conv += time_write(NOMBREDUTEXTE(res));
        char base[64];
        snprintf(base, sizeof base, "%s + 20 ns", e.shape == 'n' ? "its read" : "its conversions");
        row(what, ns, base, conv + 20, 1.0);
    }

    /* ---- Targets -------------------------------------------------------- */
    /* Text entry rows were added above; the others go first in the table. */
    Row text_rows[32];
    int ntext = nrows;
    memcpy(text_rows, rows, sizeof(Row) * ntext);
    nrows = 0;
    row("ea(3) register", t_ea, "empty int(int) register", b_i_reg, 1.5);
    row("stdea(3)", t_stdea, "empty int(int) stdcall", b_i_std, 1.5);
    row("_cea(3)", t_cea, "empty int(int) cdecl", b_i_cdc, 1.5);
    row("ead(3) register", t_ead, "empty double(int) register", b_d_reg, 3.0);
    row("stdead(3)", t_stdead, "empty double(int) stdcall", b_d_std, 3.0);
    row("_cead(3)", t_cead, "empty double(int) cdecl", b_d_cdc, 3.0);
    row("eadouble(3.0) (rounding)", t_eadouble, "empty double(double) stdcall", b_dd, 3.0);
    row("stdrsas(0) (narrowing)", t_rsas, "empty single(int) stdcall", b_si, 3.0);
    row("pead(3)", t_pead, "empty double *(int) register", b_pd, 3.0);
    row("ea(0) seconds in the minute", t_ea0, "GetLocalTime", b_clock, 1.1);
    row("ea(1) seconds since midnight", t_ea1, "GetLocalTime", b_clock, 1.1);
    row("ead(2) date and time", t_ead2, "GetLocalTime", b_clock, 1.1);
    row("CHAINEDENOMBRE, exponents within 20", t_cn20, "to_chars, exponents within 20", b_tc20, 1.0);
    row("CHAINEDENOMBRE, exponents within 308", t_cn308, "_snprintf, exponents within 308", b_sn308, 1.0);
    row("NOMBREDECHAINE, number texts", t_nd22, "from_chars, number texts", b_fc22, 1.0);
    row("NOMBREDECHAINE, number texts", t_nd22, "strtod, number texts", b_st22, 0.5);
    row("NOMBREDECHAINE, short texts", t_ndsh, "from_chars, short texts", b_fcsh, 1.0);
    row("NOMBREDECHAINE, short texts", t_ndsh, "strtod, short texts", b_stsh, 0.5);
    memcpy(rows + nrows, text_rows, sizeof(Row) * ntext);
    nrows += ntext;

    print_table();
    if (argc > 3)
        write_json(argv[3]);
    return 0;
}
