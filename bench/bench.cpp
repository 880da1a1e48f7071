/*
 * fantomio-bench.exe FANTOMIO.dll BENCHEMPTY.dll [results.json]
 *
 * Times FANTOMIO.dll's entry points against baselines measured in the same
 * run: an empty exported function of the same shape (BENCHEMPTY.dll, built
 * with the same flags), a bare GetLocalTime, msvcrt's _snprintf and strtod
 * and the C++ library's to_chars and from_chars.  The two number-text
 * conversions are linked in directly and timed on their own as well.
 *
 * Every figure is the median of the time per call over its batches of a
 * few milliseconds: ROUNDS rounds, each of which takes every measurement in
 * turn (a warm-up batch, then BATCHES batches), so that a figure and its
 * baseline see the machine in the same states.  Calls go through
 * function pointers obtained at run time, so nothing is inlined, and every
 * result is stored to a volatile sink.  The figures include the loop around
 * the call.  Prints a table of figures, ratios and targets (met or missed)
 * and writes the same as JSON.  Nothing fails on a missed target.
 */
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "numtext.h"
#include "inputs.h"

/* ---------------------------------------------------------------------- */
/* Timing                                                                  */
/* ---------------------------------------------------------------------- */

enum { ROUNDS = 5, BATCHES = 5 };
static const double BATCH_NS = 2e6;    /* a batch lasts about 2 ms */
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

/* A measurement: loop(n) makes n calls.  Measurements are known by what
   they measure: registering the same again gives the same one. */
struct Measure {
    char what[64];
    const char *section;
    std::function<void(long)> loop;
    long n;                              /* calls per batch */
    double v[ROUNDS * BATCHES];          /* ns per call of each batch */
    double ns;                           /* their median */
};
static std::vector<Measure> measures;
static const char *section = "";

static int measure(const char *what, std::function<void(long)> loop)
{
    for (size_t i = 0; i < measures.size(); i++)   /* the same thing once */
        if (!strcmp(measures[i].what, what))
            return (int)i;
    Measure m{};
    snprintf(m.what, sizeof m.what, "%s", what);
    m.section = section;
    m.loop = std::move(loop);
    measures.push_back(std::move(m));
    return (int)measures.size() - 1;
}

static double batch(Measure &m, long n)
{
    int64_t t0 = ticks();
    m.loop(n);
    return (double)(ticks() - t0) * ns_per_tick;
}

static void run_all(void)
{
    for (Measure &m : measures) {        /* batch sizes: about BATCH_NS */
        long n = 16;
        double ns;
        while ((ns = batch(m, n)) < BATCH_NS / 8 && n < (1L << 26))
            n *= 8;
        m.n = std::max(1L, (long)(n * (BATCH_NS / std::max(ns, 1.0))));
    }
    for (int r = 0; r < ROUNDS; r++)
        for (Measure &m : measures) {
            batch(m, m.n);               /* warm-up */
            for (int b = 0; b < BATCHES; b++)
                m.v[r * BATCHES + b] = batch(m, m.n) / (double)m.n;
        }
    for (Measure &m : measures) {
        std::sort(m.v, m.v + ROUNDS * BATCHES);
        m.ns = m.v[ROUNDS * BATCHES / 2];
    }
}

static double ns(int i) { return measures[i].ns; }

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

/* A target: measurement m against the sum of up to three baseline
   measurements plus a fixed number of nanoseconds. */
struct Row {
    char what[64];
    int m;
    char base[64];
    int b[3], nb;
    double plus;
    double limit;      /* the target: ns / base_ns at most this */
    double ns, base_ns;
};
static Row rows[64];
static int nrows;

static void row(const char *what, int m, const char *base, std::initializer_list<int> b,
                double limit, double plus = 0)
{
    Row &r = rows[nrows++];
    snprintf(r.what, sizeof r.what, "%s", what);
    snprintf(r.base, sizeof r.base, "%s", base);
    r.m = m;
    r.nb = 0;
    for (int i : b)
        r.b[r.nb++] = i;
    r.plus = plus;
    r.limit = limit;
}

static void print_figures(void)
{
    const char *last = nullptr;
    for (const Measure &m : measures) {
        if (m.section != last)
            printf("\n%s\n", last = m.section);
        printf("  %-44s %9.1f ns\n", m.what, m.ns);
    }
}

static void evaluate_rows(void)
{
    for (int i = 0; i < nrows; i++) {
        Row &r = rows[i];
        r.ns = ns(r.m);
        r.base_ns = r.plus;
        for (int k = 0; k < r.nb; k++)
            r.base_ns += ns(r.b[k]);
    }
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

/* A JSON string: quotes and backslashes escaped, leading blanks dropped. */
static const char *json(const char *z)
{
    static char buf[4][160];
    static int k;
    char *o = buf[k = (k + 1) % 4];
    int n = 0;
    for (z += strspn(z, " "); *z && n < 150; z++) {
        if (*z == '"' || *z == '\\')
            o[n++] = '\\';
        o[n++] = *z;
    }
    o[n] = 0;
    return o;
}

static void write_json(const char *path)
{
    FILE *f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    fprintf(f, "{\n  \"unit\": \"ns per call, median of %d batches\",\n  \"figures\": [\n", ROUNDS * BATCHES);
    for (size_t i = 0; i < measures.size(); i++)
        fprintf(f, "    {\"what\": \"%s\", \"ns\": %.2f}%s\n", json(measures[i].what), measures[i].ns,
                i + 1 < measures.size() ? "," : "");
    fprintf(f, "  ],\n  \"targets\": [\n");
    for (int i = 0; i < nrows; i++) {
        const Row &r = rows[i];
        double ratio = r.ns / r.base_ns;
        fprintf(f,
                "    {\"what\": \"%s\", \"ns\": %.2f, \"baseline\": \"%s\", \"baseline_ns\": %.2f, "
                "\"ratio\": %.3f, \"limit\": %.2f, \"met\": %s}%s\n",
                json(r.what), r.ns, json(r.base), r.base_ns, ratio, r.limit, ratio <= r.limit ? "true" : "false",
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
    SetThreadAffinityMask(GetCurrentThread(), (DWORD_PTR)1 << GetCurrentProcessorNumber());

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
    static size_t (*volatile to_text)(uint64_t, char *) = CHAINEDENOMBRE;
    static uint64_t (*volatile from_text)(const char *, size_t) = NOMBREDECHAINE;
    static uint64_t (*volatile from_arg)(const char *) = NOMBREDUTEXTE;

    /* Each measurement below is only registered here; run_all() takes
       them all, in rounds, and the figures are read after it. */
    section = "calls";
    int b_i_reg = measure("empty int(int) register", [=](long n) {
        IiReg f = e_i_i_reg; for (long i = 0; i < n; i++) sink_i = f(3); });
    int b_i_std = measure("empty int(int) stdcall", [=](long n) {
        IiStd f = e_i_i_std; for (long i = 0; i < n; i++) sink_i = f(3); });
    int b_i_cdc = measure("empty int(int) cdecl", [=](long n) {
        IiCdc f = e_i_i_cdc; for (long i = 0; i < n; i++) sink_i = f(3); });
    int b_d_reg = measure("empty double(int) register", [=](long n) {
        DiReg f = e_d_i_reg; for (long i = 0; i < n; i++) sink_d = f(3); });
    int b_d_std = measure("empty double(int) stdcall", [=](long n) {
        DiStd f = e_d_i_std; for (long i = 0; i < n; i++) sink_d = f(3); });
    int b_d_cdc = measure("empty double(int) cdecl", [=](long n) {
        DiCdc f = e_d_i_cdc; for (long i = 0; i < n; i++) sink_d = f(3); });
    int b_dd = measure("empty double(double) stdcall", [=](long n) {
        DdStd f = e_d_d_std; for (long i = 0; i < n; i++) sink_d = f(3.0); });
    int b_si = measure("empty single(int) stdcall", [=](long n) {
        SiStd f = e_s_i_std; for (long i = 0; i < n; i++) sink_d = f(0); });
    int b_pd = measure("empty double *(int) register", [=](long n) {
        PdReg f = e_pd_i_reg; for (long i = 0; i < n; i++) sink_p = f(3); });
    measure("empty text(text) stdcall", [=](long n) {
        TtStd f = e_t_t_std; for (long i = 0; i < n; i++) sink_p = f("3"); });
    /* Where a double entry point's time goes (not baselines of a target). */
    measure("empty int(int) stdcall + FPU scope", [=](long n) {
        IiStd f = e_scope_std; for (long i = 0; i < n; i++) sink_i = f(3); });
    measure("empty double(int) stdcall + extended result", [=](long n) {
        DiStd f = e_x87_std; for (long i = 0; i < n; i++) sink_d = f(3); });
    int b_clock = measure("GetLocalTime", [=](long n) {
        LocalTime f = get_local_time; SYSTEMTIME st;
        for (long i = 0; i < n; i++) { f(&st); sink_i = st.wMilliseconds; } });

    int t_ea = measure("ea(3)", [=](long n) {
        IiReg f = ea; for (long i = 0; i < n; i++) sink_i = f(3); });
    int t_stdea = measure("stdea(3)", [=](long n) {
        IiStd f = stdea; for (long i = 0; i < n; i++) sink_i = f(3); });
    int t_cea = measure("_cea(3)", [=](long n) {
        IiCdc f = _cea; for (long i = 0; i < n; i++) sink_i = f(3); });
    int t_ead = measure("ead(3)", [=](long n) {
        DiReg f = ead; for (long i = 0; i < n; i++) sink_d = f(3); });
    int t_stdead = measure("stdead(3)", [=](long n) {
        DiStd f = stdead; for (long i = 0; i < n; i++) sink_d = f(3); });
    int t_cead = measure("_cead(3)", [=](long n) {
        DiCdc f = _cead; for (long i = 0; i < n; i++) sink_d = f(3); });
    int t_ea0 = measure("ea(0) seconds in the minute", [=](long n) {
        IiReg f = ea; for (long i = 0; i < n; i++) sink_i = f(0); });
    int t_ea1 = measure("ea(1) seconds since midnight", [=](long n) {
        IiReg f = ea; for (long i = 0; i < n; i++) sink_i = f(1); });
    int t_ead2 = measure("ead(2) date and time", [=](long n) {
        DiReg f = ead; for (long i = 0; i < n; i++) sink_d = f(2); });
    int t_eadouble = measure("eadouble(3.0)", [=](long n) {
        DdStd f = eadouble; for (long i = 0; i < n; i++) sink_d = f(3.0); });
    int t_rsas = measure("stdrsas(0)", [=](long n) {
        SiStd f = stdrsas; for (long i = 0; i < n; i++) sink_d = f(0); });
    int t_pead = measure("pead(3)", [=](long n) {
        PdReg f = pead; for (long i = 0; i < n; i++) sink_p = f(3); });

    /* ---- Number to text ------------------------------------------------- */
    static double typical[NIN], extreme[NIN];
    random_doubles(typical, 20);
    random_doubles(extreme, 308);
    static char out[64];

    section = "number to text";
    auto to_text_of = [=](const double *xs) {
        return [=](long n) {
            auto f = to_text;
            for (long i = 0; i < n; i++) sink_i = (int)f(bits(xs[i & (NIN - 1)]), out);
        };
    };
    auto to_chars_of = [=](const double *xs) {
        return [=](long n) {
            for (long i = 0; i < n; i++)
                sink_p = std::to_chars(out, out + sizeof out, xs[i & (NIN - 1)],
                                       std::chars_format::scientific, 14).ptr;
        };
    };
    auto snprintf_of = [=](const double *xs) {
        return [=](long n) {
            Snprintf f = crt_snprintf;
            for (long i = 0; i < n; i++) sink_i = f(out, sizeof out, "%.14E", xs[i & (NIN - 1)]);
        };
    };
    int t_cn20 = measure("CHAINEDENOMBRE, exponents within 20", to_text_of(typical));
    int b_tc20 = measure("to_chars scientific 14, exponents within 20", to_chars_of(typical));
    measure("_snprintf %.14E, exponents within 20", snprintf_of(typical));
    int t_cn308 = measure("CHAINEDENOMBRE, exponents within 308", to_text_of(extreme));
    measure("to_chars scientific 14, exponents within 308", to_chars_of(extreme));
    int b_sn308 = measure("_snprintf %.14E, exponents within 308", snprintf_of(extreme));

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

    section = "text to number";
    auto from_text_of = [=](const Texts *t) {
        return [=](long n) {
            auto f = from_text;
            for (long i = 0; i < n; i++) { int k = i & (NIN - 1); sink_d = value(f(t->text[k], t->len[k])); }
        };
    };
    auto from_chars_of = [=](const Texts *t) {
        return [=](long n) {
            for (long i = 0; i < n; i++) {
                int k = i & (NIN - 1);
                double d;
                std::from_chars(t->fc_first[k], t->fc_last[k], d);
                sink_d = d;
            }
        };
    };
    auto strtod_of = [=](const Texts *t) {
        return [=](long n) {
            Strtod f = crt_strtod;
            for (long i = 0; i < n; i++) sink_d = f(t->text[i & (NIN - 1)], nullptr);
        };
    };
    int t_nd22 = measure("NOMBREDECHAINE, 22-character number texts", from_text_of(&numtexts));
    int b_fc22 = measure("from_chars, 22-character number texts", from_chars_of(&numtexts));
    int b_st22 = measure("strtod, 22-character number texts", strtod_of(&numtexts));
    int t_ndsh = measure("NOMBREDECHAINE, short texts", from_text_of(&shorts));
    int b_fcsh = measure("from_chars, short texts", from_chars_of(&shorts));
    int b_stsh = measure("strtod, short texts", strtod_of(&shorts));

    /* ---- Targets -------------------------------------------------------- */
    row("ea(3) register", t_ea, "empty int(int) register", {b_i_reg}, 1.5);
    row("stdea(3)", t_stdea, "empty int(int) stdcall", {b_i_std}, 1.5);
    row("_cea(3)", t_cea, "empty int(int) cdecl", {b_i_cdc}, 1.5);
    row("ead(3) register", t_ead, "empty double(int) register", {b_d_reg}, 3.0);
    row("stdead(3)", t_stdead, "empty double(int) stdcall", {b_d_std}, 3.0);
    row("_cead(3)", t_cead, "empty double(int) cdecl", {b_d_cdc}, 3.0);
    row("eadouble(3.0) (rounding)", t_eadouble, "empty double(double) stdcall", {b_dd}, 3.0);
    row("stdrsas(0) (narrowing)", t_rsas, "empty single(int) stdcall", {b_si}, 3.0);
    row("pead(3)", t_pead, "empty double *(int) register", {b_pd}, 3.0);
    row("ea(0) seconds in the minute", t_ea0, "GetLocalTime", {b_clock}, 1.1);
    row("ea(1) seconds since midnight", t_ea1, "GetLocalTime", {b_clock}, 1.1);
    row("ead(2) date and time", t_ead2, "GetLocalTime", {b_clock}, 1.1);
    row("CHAINEDENOMBRE, exponents within 20", t_cn20, "to_chars, exponents within 20", {b_tc20}, 1.0);
    row("CHAINEDENOMBRE, exponents within 308", t_cn308, "_snprintf, exponents within 308", {b_sn308}, 1.0);
    row("NOMBREDECHAINE, number texts", t_nd22, "from_chars, number texts", {b_fc22}, 1.0);
    row("NOMBREDECHAINE, number texts", t_nd22, "strtod, number texts", {b_st22}, 0.5);
    row("NOMBREDECHAINE, short texts", t_ndsh, "from_chars, short texts", {b_fcsh}, 1.0);
    row("NOMBREDECHAINE, short texts", t_ndsh, "strtod, short texts", {b_stsh}, 0.5);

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
    section = "text entry points, and the conversions they make";
    for (const TextEntry &e : entries) {
        bool std_ = e.name[0] == 's';
        const char *x = e.x, *y = e.y, *res;
        int t;
        char what[64], lbl[64];
        snprintf(what, sizeof what, y ? "%s(\"%s\", \"%s\")" : "%s(\"%s\")", e.name, x,
                 y ? (y[0] == ' ' ? "333.33 text" : y) : "");
        if (e.shape == 'w') {
            TttStd fs = proc<TttStd>(dll, e.name);
            TttCdc fc = (TttCdc)fs;
            if (!fs)
                continue;
            res = std_ ? fs(x, y) : fc(x, y);
            t = std_ ? measure(what, [=](long n) { TttStd f = fs; for (long i = 0; i < n; i++) sink_p = f(x, y); })
                     : measure(what, [=](long n) { TttCdc f = fc; for (long i = 0; i < n; i++) sink_p = f(x, y); });
        } else {
            TtStd fs = proc<TtStd>(dll, e.name);
            TtCdc fc = (TtCdc)fs;
            if (!fs)
                continue;
            res = std_ ? fs(x) : fc(x);
            t = std_ ? measure(what, [=](long n) { TtStd f = fs; for (long i = 0; i < n; i++) sink_p = f(x); })
                     : measure(what, [=](long n) { TtCdc f = fc; for (long i = 0; i < n; i++) sink_p = f(x); });
        }
        int conv[3], nconv = 0;
        for (const char *z : {x, y}) {
            if (!z)
                continue;
            snprintf(lbl, sizeof lbl, "  NOMBREDUTEXTE(\"%s\")", z[0] == ' ' ? "333.33 text" : z);
            conv[nconv++] = measure(lbl, [=](long n) {
                auto f = from_arg; for (long i = 0; i < n; i++) sink_d = value(f(z)); });
        }
        if (e.shape != 'n') {
            uint64_t v = NOMBREDUTEXTE(res);   /* the value the entry point wrote */
            snprintf(lbl, sizeof lbl, "  CHAINEDENOMBRE(%g)", value(v));
            conv[nconv++] = measure(lbl, [=](long n) {
                auto f = to_text; for (long i = 0; i < n; i++) sink_i = (int)f(v, out); });
        }
        row(what, t, e.shape == 'n' ? "its read + 20 ns" : "its conversions + 20 ns",
            nconv == 1 ? std::initializer_list<int>{conv[0]}
            : nconv == 2 ? std::initializer_list<int>{conv[0], conv[1]}
                         : std::initializer_list<int>{conv[0], conv[1], conv[2]},
            1.0, 20);
    }

    printf("FANTOMIO.dll benchmark: ns per call, median of %d batches of about %.0f ms "
           "(%d rounds over every measurement)\n", ROUNDS * BATCHES, BATCH_NS / 1e6, ROUNDS);
    run_all();
    evaluate_rows();
    print_figures();
    print_table();
    if (argc > 3)
        write_json(argv[3]);
    return 0;
}
