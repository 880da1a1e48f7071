/*
 * fantomio-bench.exe FANTOMIO.dll BENCHEMPTY.dll [results.json [results.md]]
 *
 * Times FANTOMIO.dll's entry points against baselines measured in the same
 * run: an empty exported function of the same shape (BENCHEMPTY.dll, built
 * with the same flags), a bare GetLocalTime, and the C++ library's
 * to_chars and from_chars.  The two number-text conversions are linked in
 * directly and timed on their own as well, and each text entry point is
 * held against a peer pipeline that does the same work with the C++
 * library: from_chars of its arguments, the empty call of its shape, and
 * to_chars of its value.
 *
 * Every figure is taken under each host state below: the x87 control word
 * and MXCSR that the hosts which use the DLL run with (Pascal-style hosts
 * unmask invalid, zero-divide and overflow).  A ratio compares two figures
 * taken under the same state; the table shows the worst state of each.
 * Figures of the DLL are also held against themselves under 0x037F.
 *
 * Each figure is the median of the time per call over its batches of about
 * a millisecond: ROUNDS rounds, each of which takes every measurement in
 * turn (a warm-up batch, then BATCHES batches, each under every host state
 * one after the other), so that a figure and its baseline, and a figure
 * under two host states, see the machine in the same states.
 * Calls go through function pointers obtained at run time, so nothing is
 * inlined, and every result is stored to a volatile sink.  The figures
 * include the loop around the call.  Prints the figures and the table of
 * targets (met or missed), and writes the same as JSON and as the
 * README's Markdown tables.  Nothing fails on a missed target.
 */
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "numtext/numtext.h"
#include "bench/inputs.h"

/* ---------------------------------------------------------------------- */
/* Host states                                                             */
/* ---------------------------------------------------------------------- */

struct HostState {
    uint16_t cw;
    uint32_t mxcsr;
    char name[16];
};
// clang-format off
static const HostState STATES[] = {
    {0x037F, 0x1F80, "037F/1F80"}, {0x027F, 0x1F80, "027F/1F80"},
    {0x1332, 0x1F80, "1332/1F80"}, {0x1372, 0x1F80, "1372/1F80"},
    {0x037F, 0x9FC0, "037F/9FC0"}, {0x027F, 0x9FC0, "027F/9FC0"},
    {0x1332, 0x9FC0, "1332/9FC0"}, {0x1372, 0x9FC0, "1372/9FC0"},
};
// clang-format on
enum { NSTATES = sizeof STATES / sizeof STATES[0] };

static inline void load_state(const HostState &s)
{
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(s.cw), "m"(s.mxcsr) : "memory");
}

/* The state with control word 0x037F and the same MXCSR. */
static int reference_state(int s)
{
    for (int i = 0; i < NSTATES; i++)
        if (STATES[i].cw == 0x037F && STATES[i].mxcsr == STATES[s].mxcsr)
            return i;
    return 0;
}

/* Pascal-style host states, held against the reference state. */
static bool pascal_state(int s) { return STATES[s].cw == 0x1332 || STATES[s].cw == 0x1372; }

/* ---------------------------------------------------------------------- */
/* Timing                                                                  */
/* ---------------------------------------------------------------------- */

enum { ROUNDS = 5, BATCHES = 5 };
static const double BATCH_NS = 1e6; /* a batch lasts about 1 ms */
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

/* A measurement: loop(n) makes n calls.  A figure of the DLL is held
   against itself under the reference state too. */
struct Measure {
    char what[64];
    const char *section;
    bool together; /* its section is taken together */
    bool dll;
    const char *group; /* the class sweep it belongs to, or null */
    double batch_ns;   /* how long its batches last */
    std::function<void(long)> loop;
    long n;                              /* calls per batch */
    double v[NSTATES][ROUNDS * BATCHES]; /* ns per call of each batch */
    double ns[NSTATES];                  /* their medians */
};
static std::vector<Measure> measures;
static const char *section = "";
static bool together;
static const char *group;          /* of the measurements and targets registered */
static double batch_ns = BATCH_NS; /* their batches' length */

static int measure(bool dll, const char *what, std::function<void(long)> loop)
{
    for (size_t i = 0; i < measures.size(); i++) /* the same thing once */
        if (!strcmp(measures[i].what, what))
            return (int)i;
    Measure m{};
    snprintf(m.what, sizeof m.what, "%s", what);
    m.section = section;
    m.together = together;
    m.group = group;
    m.batch_ns = batch_ns;
    m.dll = dll;
    m.loop = std::move(loop);
    measures.push_back(std::move(m));
    return (int)measures.size() - 1;
}
static int figure(const char *what, std::function<void(long)> loop)
{
    return measure(true, what, std::move(loop));
}
static int baseline(const char *what, std::function<void(long)> loop)
{
    return measure(false, what, std::move(loop));
}

/* A batch of n calls, made deeper in the stack by `depth` x 176 bytes:
   the batches of a measurement run at 25 depths spread over 4 KiB, so that
   no figure rests on one chance placing of the stack against the data the
   calls read (a load whose address matches an earlier store's in its low
   12 bits may wait for it). */
static double batch(Measure &m, long n, int depth = 0)
{
    char *pad = (char *)__builtin_alloca(16 + (size_t)(depth * 176 % 4096));
    __asm__ volatile("" : : "r"(pad) : "memory");
    int64_t t0 = ticks();
    m.loop(n);
    return (double)(ticks() - t0) * ns_per_tick;
}

static void run_all(void)
{
    load_state(STATES[0]);
    for (Measure &m : measures) { /* batch sizes: about BATCH_NS */
        long n = 16;
        double ns;
        while ((ns = batch(m, n)) < m.batch_ns / 8 && n < (1L << 26))
            n *= 8;
        m.n = std::max(1L, (long)(n * (m.batch_ns / std::max(ns, 1.0))));
    }
    /* Each batch of a measurement is taken under every host state in turn,
       starting from another state each time, so that the states of one
       figure see the machine alike.  The measurements of a section taken
       together (the clock's, held against GetLocalTime, whose time moves
       with the machine's load) go batch by batch in turn as well, so that
       a figure and its baseline see it alike within milliseconds. */
    for (int r = 0; r < ROUNDS; r++) {
        for (size_t first = 0, end; first < measures.size(); first = end) {
            end = first + 1;
            while (measures[first].together && end < measures.size() &&
                   measures[end].section == measures[first].section)
                end++;
            for (size_t i = first; i < end; i++)
                batch(measures[i], measures[i].n); /* warm-up */
            for (int b = 0; b < BATCHES; b++)
                for (int k = 0; k < NSTATES; k++) {
                    int s = (k + b + r) % NSTATES;
                    load_state(STATES[s]);
                    for (size_t i = first; i < end; i++)
                        measures[i].v[s][r * BATCHES + b] =
                            batch(measures[i], measures[i].n, r * BATCHES + b) /
                            (double)measures[i].n;
                }
            load_state(STATES[0]);
        }
        fprintf(stderr, "\rround %d of %d", r + 1, ROUNDS);
    }
    fprintf(stderr, "\n");
    for (Measure &m : measures)
        for (int s = 0; s < NSTATES; s++) {
            std::sort(m.v[s], m.v[s] + ROUNDS * BATCHES);
            m.ns[s] = m.v[s][ROUNDS * BATCHES / 2];
        }
}

/* ---------------------------------------------------------------------- */
/* Shapes of the functions called                                          */
/* ---------------------------------------------------------------------- */

#include "bench/shapes.h"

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

static uint64_t bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
static double value(uint64_t b)
{
    double d;
    memcpy(&d, &b, 8);
    return d;
}

/* A set of texts, with what each reader is given: NOMBREDECHAINE the whole
   text, from_chars the text after its leading blanks (it takes none). */
struct Texts {
    char text[NIN][TEXT_ROOM];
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
/* Targets                                                                 */
/* ---------------------------------------------------------------------- */

/* A target: measurement m against the sum of baseline measurements, under
   one host state (against = -1) or against itself under the reference
   state (against = m). */
struct Row {
    char what[64], base[72];
    int m, b[3], nb;
    double limit;      /* the target: ns / base_ns at most this */
    bool self;         /* held against itself under 0x037F */
    const char *group; /* a sweep's rows: the tables show its worst */
};
static std::vector<Row> rows;

static void row(const char *what, int m, const char *base, std::initializer_list<int> b,
                double limit)
{
    Row r{};
    snprintf(r.what, sizeof r.what, "%s", what);
    snprintf(r.base, sizeof r.base, "%s", base);
    r.m = m;
    for (int i : b)
        r.b[r.nb++] = i;
    r.limit = limit;
    r.group = group;
    rows.push_back(r);
}

/* Every figure of the DLL under the Pascal-style states. */
static void host_state_rows(double limit)
{
    for (size_t i = 0; i < measures.size(); i++) {
        if (!measures[i].dll)
            continue;
        Row r{};
        snprintf(r.what, sizeof r.what, "%s", measures[i].what);
        snprintf(r.base, sizeof r.base, "the same under 0x037F");
        r.m = (int)i;
        r.limit = limit;
        r.self = true;
        r.group = measures[i].group;
        rows.push_back(r);
    }
}

/* A row's figures under host state s; false where the row does not apply. */
static bool row_at(const Row &r, int s, double *ns, double *base_ns)
{
    if (r.self && !pascal_state(s))
        return false;
    *ns = measures[r.m].ns[s];
    if (r.self) {
        *base_ns = measures[r.m].ns[reference_state(s)];
    } else {
        *base_ns = 0;
        for (int k = 0; k < r.nb; k++)
            *base_ns += measures[r.b[k]].ns[s];
    }
    return true;
}

/* The state with the largest ratio. */
static int worst_state(const Row &r)
{
    int worst = -1;
    double wr = 0, ns, base;
    for (int s = 0; s < NSTATES; s++)
        if (row_at(r, s, &ns, &base) && (worst < 0 || ns / base > wr)) {
            wr = ns / base;
            worst = s;
        }
    return worst;
}

/* A row's worst ratio, against its target. */
static double worst_margin(const Row &r)
{
    double ns, base;
    row_at(r, worst_state(r), &ns, &base);
    return ns / base / r.limit;
}

/* The rows the tables show: each row outside a sweep, and the worst row
   of each sweep (and of its figures against themselves), which meets its
   target when all of the sweep's do. */
static std::vector<bool> shown_rows(void)
{
    std::vector<bool> shown(rows.size(), true);
    for (size_t i = 0; i < rows.size(); i++) {
        if (!rows[i].group)
            continue;
        for (size_t k = 0; k < rows.size() && shown[i]; k++)
            if (k != i && rows[k].group == rows[i].group && rows[k].self == rows[i].self) {
                double mk = worst_margin(rows[k]), mi = worst_margin(rows[i]);
                if (mk > mi || (mk == mi && k < i))
                    shown[i] = false;
            }
    }
    return shown;
}

/* A row's name in the tables: a sweep's worst row names its sweep. */
static std::string shown_name(const Row &r)
{
    const char *what = r.what + strspn(r.what, " ");
    return r.group ? std::string(r.group) + " (worst: " + what + ")" : std::string(what);
}

/* ---------------------------------------------------------------------- */
/* Output                                                                  */
/* ---------------------------------------------------------------------- */

static void print_figures(void)
{
    const char *last = nullptr;
    for (const Measure &m : measures) {
        if (m.section != last) {
            printf("\n%-44s", last = m.section);
            for (int s = 0; s < NSTATES; s++)
                printf(" %9s", STATES[s].name);
            printf("\n");
        }
        printf("  %-42s", m.what);
        for (int s = 0; s < NSTATES; s++)
            printf(" %9.1f", m.ns[s]);
        printf("\n");
    }
}

static void print_table(void)
{
    int met = 0, targets = 0;
    std::vector<bool> shown = shown_rows();
    printf("\nworst host state of each target (ns per call; of a sweep, its worst class)\n");
    printf("%-40s %-9s %8s   %-40s %8s %6s %7s\n", "measured", "state", "ns", "baseline", "ns",
           "ratio", "target");
    for (size_t k = 0; k < rows.size(); k++) {
        if (!shown[k])
            continue;
        const Row &r = rows[k];
        targets++;
        int s = worst_state(r);
        double ns, base;
        row_at(r, s, &ns, &base);
        bool ok = ns / base <= r.limit;
        met += ok;
        printf("%-40s %-9s %8.1f   %-40s %8.1f %6.2f  <=%.2f  %s\n", shown_name(r).c_str(),
               STATES[s].name, ns, r.base, base, ns / base, r.limit, ok ? "met" : "MISSED");
    }
    printf("\ntargets met under every host state: %d of %d\n", met, targets);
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

/* One record per target and host state. */
static void write_json(const char *path)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    fprintf(f, "{\n  \"unit\": \"ns per call, median of %d batches\",\n  \"records\": [\n",
            ROUNDS * BATCHES);
    bool first = true;
    for (const Row &r : rows)
        for (int s = 0; s < NSTATES; s++) {
            double ns, base;
            if (!row_at(r, s, &ns, &base))
                continue;
            char bname[160];
            snprintf(bname, sizeof bname, r.self ? "%s under 037F/%04X" : "%s",
                     r.self ? r.what : r.base, (unsigned)STATES[s].mxcsr);
            fprintf(
                f,
                "%s    {\"name\": \"%s\", \"state\": \"%s\", \"ns\": %.2f, \"baseline\": \"%s\", "
                "\"baseline_ns\": %.2f, \"ratio\": %.3f, \"target\": %.2f, \"met\": %s}",
                first ? "" : ",\n", json(r.what), STATES[s].name, ns, json(bname), base, ns / base,
                r.limit, ns / base <= r.limit ? "true" : "false");
            first = false;
        }
    fprintf(f, "\n  ]\n}\n");
    fclose(f);
}

/* Markdown: `code` for the figure's name, its worst host state. */
static void md_row(FILE *f, const Row &r)
{
    int s = worst_state(r);
    double ns, base;
    row_at(r, s, &ns, &base);
    bool ok = ns / base <= r.limit;
    fprintf(f, "| `%s` | %s | %.1f | %s | %.1f | %.2f | ≤ %.2f | %s |\n", shown_name(r).c_str(),
            STATES[s].name, ns, r.self ? "under 037F" : r.base, base, ns / base, r.limit,
            ok ? "met" : "**missed**");
}

static void write_markdown(const char *path)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    const char *head = "| measured | worst state | ns | baseline | ns | ratio | target | |\n"
                       "|---|---|--:|---|--:|--:|--:|---|\n";
    std::vector<bool> shown = shown_rows();
    fprintf(f, "%s", head);
    for (size_t k = 0; k < rows.size(); k++)
        if (!rows[k].self && shown[k])
            md_row(f, rows[k]);
    fprintf(f,
            "\nEach figure of the DLL under 0x1332 and 0x1372 against the same under 0x037F:\n\n%s",
            head);
    for (size_t k = 0; k < rows.size(); k++)
        if (rows[k].self && shown[k])
            md_row(f, rows[k]);
    fclose(f);
}

/* The sweeps of inputs, registered with the helpers above. */
#include "bench/values.h"
#include "bench/sweep_texts.h"

/* ---------------------------------------------------------------------- */

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr,
                "usage: fantomio-bench FANTOMIO.dll BENCHEMPTY.dll [results.json [results.md]]\n");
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
    if (!dll || !emp) {
        fprintf(stderr, "cannot load %s or %s\n", argv[1], argv[2]);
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
    auto e_d_d_cdc = proc<DdCdc>(emp, "e_d_d_cdc");
    auto e_s_i_std = proc<SiStd>(emp, "e_s_i_std");
    auto e_pd_i_reg = proc<PdReg>(emp, "e_pd_i_reg");
    auto e_t_t_std = proc<TtStd>(emp, "e_t_t_std");
    auto e_t_t_cdc = proc<TtCdc>(emp, "e_t_t_cdc");
    auto e_t_tt_std = proc<TttStd>(emp, "e_t_tt_std");
    auto e_t_tt_cdc = proc<TttCdc>(emp, "e_t_tt_cdc");
    auto get_local_time = proc<LocalTime>(k32, "GetLocalTime");

    /* FANTOMIO.dll. */
    auto ea = proc<IiReg>(dll, "ea");
    auto stdea = proc<IiStd>(dll, "stdea");
    auto _cea = proc<IiCdc>(dll, "_cea");
    auto ead = proc<DiReg>(dll, "ead");
    auto stdead = proc<DiStd>(dll, "stdead");
    auto _cead = proc<DiCdc>(dll, "_cead");
    auto eadouble = proc<DdStd>(dll, "eadouble");
    auto stdeadouble = proc<DdStd>(dll, "stdeadouble");
    auto _ceadouble = proc<DdCdc>(dll, "_ceadouble");
    auto stdebdouble = proc<DdStd>(dll, "stdebdouble");
    auto stdrsadouble = proc<DdStd>(dll, "stdrsadouble");
    auto stdrsas = proc<SiStd>(dll, "stdrsas");
    auto pead = proc<PdReg>(dll, "pead");
    if (missing)
        return 2;

    /* The conversions linked in, called through pointers like the rest. */
    static size_t (*volatile to_text)(uint64_t, char *) = CHAINEDENOMBRE;
    static uint64_t (*volatile from_text)(const char *, size_t) = NOMBREDECHAINE;

    /* Each measurement below is only registered here; run_all() takes
       them all, in rounds, and the figures are read after it. */
    section = "calls";
    int b_i_reg = baseline("empty int(int) register", [=](long n) {
        IiReg f = e_i_i_reg;
        for (long i = 0; i < n; i++)
            sink_i = f(3);
    });
    int b_i_std = baseline("empty int(int) stdcall", [=](long n) {
        IiStd f = e_i_i_std;
        for (long i = 0; i < n; i++)
            sink_i = f(3);
    });
    int b_i_cdc = baseline("empty int(int) cdecl", [=](long n) {
        IiCdc f = e_i_i_cdc;
        for (long i = 0; i < n; i++)
            sink_i = f(3);
    });
    int b_d_reg = baseline("empty double(int) register", [=](long n) {
        DiReg f = e_d_i_reg;
        for (long i = 0; i < n; i++)
            sink_d = f(3);
    });
    int b_d_std = baseline("empty double(int) stdcall", [=](long n) {
        DiStd f = e_d_i_std;
        for (long i = 0; i < n; i++)
            sink_d = f(3);
    });
    int b_d_cdc = baseline("empty double(int) cdecl", [=](long n) {
        DiCdc f = e_d_i_cdc;
        for (long i = 0; i < n; i++)
            sink_d = f(3);
    });
    int b_dd_std = baseline("empty double(double) stdcall", [=](long n) {
        DdStd f = e_d_d_std;
        for (long i = 0; i < n; i++)
            sink_d = f(3.0);
    });
    int b_dd_cdc = baseline("empty double(double) cdecl", [=](long n) {
        DdCdc f = e_d_d_cdc;
        for (long i = 0; i < n; i++)
            sink_d = f(3.0);
    });
    int b_si = baseline("empty single(int) stdcall", [=](long n) {
        SiStd f = e_s_i_std;
        for (long i = 0; i < n; i++)
            sink_d = f(0);
    });
    int b_pd = baseline("empty double *(int) register", [=](long n) {
        PdReg f = e_pd_i_reg;
        for (long i = 0; i < n; i++)
            sink_p = f(3);
    });

    int t_ea = figure("ea(3)", [=](long n) {
        IiReg f = ea;
        for (long i = 0; i < n; i++)
            sink_i = f(3);
    });
    int t_stdea = figure("stdea(3)", [=](long n) {
        IiStd f = stdea;
        for (long i = 0; i < n; i++)
            sink_i = f(3);
    });
    int t_cea = figure("_cea(3)", [=](long n) {
        IiCdc f = _cea;
        for (long i = 0; i < n; i++)
            sink_i = f(3);
    });
    int t_ead = figure("ead(3)", [=](long n) {
        DiReg f = ead;
        for (long i = 0; i < n; i++)
            sink_d = f(3);
    });
    int t_stdead = figure("stdead(3)", [=](long n) {
        DiStd f = stdead;
        for (long i = 0; i < n; i++)
            sink_d = f(3);
    });
    int t_cead = figure("_cead(3)", [=](long n) {
        DiCdc f = _cead;
        for (long i = 0; i < n; i++)
            sink_d = f(3);
    });
    int t_rsas = figure("stdrsas(0)", [=](long n) {
        SiStd f = stdrsas;
        for (long i = 0; i < n; i++)
            sink_d = f(0);
    });
    int t_pead = figure("pead(3)", [=](long n) {
        PdReg f = pead;
        for (long i = 0; i < n; i++)
            sink_p = f(3);
    });
    int t_eadouble = figure("eadouble(3.0)", [=](long n) {
        DdStd f = eadouble;
        for (long i = 0; i < n; i++)
            sink_d = f(3.0);
    });
    int t_stdeadouble = figure("stdeadouble(3.0)", [=](long n) {
        DdStd f = stdeadouble;
        for (long i = 0; i < n; i++)
            sink_d = f(3.0);
    });
    int t_ceadouble = figure("_ceadouble(3.0)", [=](long n) {
        DdCdc f = _ceadouble;
        for (long i = 0; i < n; i++)
            sink_d = f(3.0);
    });
    int t_stdebdouble = figure("stdebdouble(1.0)", [=](long n) {
        DdStd f = stdebdouble;
        for (long i = 0; i < n; i++)
            sink_d = f(1.0);
    });
    int t_stdrsadouble = figure("stdrsadouble(0.0)", [=](long n) {
        DdStd f = stdrsadouble;
        for (long i = 0; i < n; i++)
            sink_d = f(0.0);
    });

    section = "clock";
    together = true;
    int b_clock = baseline("GetLocalTime", [=](long n) {
        LocalTime f = get_local_time;
        SYSTEMTIME st;
        for (long i = 0; i < n; i++) {
            f(&st);
            sink_i = st.wMilliseconds;
        }
    });
    int t_ea0 = figure("ea(0) seconds in the minute", [=](long n) {
        IiReg f = ea;
        for (long i = 0; i < n; i++)
            sink_i = f(0);
    });
    int t_ea1 = figure("ea(1) seconds since midnight", [=](long n) {
        IiReg f = ea;
        for (long i = 0; i < n; i++)
            sink_i = f(1);
    });
    int t_ead0 = figure("ead(0) seconds in the minute", [=](long n) {
        DiReg f = ead;
        for (long i = 0; i < n; i++)
            sink_d = f(0);
    });
    int t_ead1 = figure("ead(1) seconds since midnight", [=](long n) {
        DiReg f = ead;
        for (long i = 0; i < n; i++)
            sink_d = f(1);
    });
    int t_ead2 = figure("ead(2) date and time", [=](long n) {
        DiReg f = ead;
        for (long i = 0; i < n; i++)
            sink_d = f(2);
    });

    /* ---- Number to text ------------------------------------------------- */
    static const int SPANS[] = {20, 100, 308};
    static double doubles[3][NIN];
    for (int k = 0; k < 3; k++)
        random_doubles(doubles[k], SPANS[k]);
    static char out[64];

    section = "number to text";
    together = false;
    int t_cn[3], b_tc[3];
    for (int k = 0; k < 3; k++) {
        const double *xs = doubles[k];
        char what[64];
        snprintf(what, sizeof what, "CHAINEDENOMBRE, exponents within %d", SPANS[k]);
        // clang-format off
        t_cn[k] = figure(what, [=](long n) {
            auto f = to_text;
            for (long i = 0; i < n; i++) sink_i = (int)f(bits(xs[i & (NIN - 1)]), out);
        });
        // clang-format on
        snprintf(what, sizeof what, "to_chars, exponents within %d", SPANS[k]);
        // clang-format off
        b_tc[k] = baseline(what, [=](long n) {
            for (long i = 0; i < n; i++)
                sink_p = std::to_chars(out, out + sizeof out, xs[i & (NIN - 1)],
                                       std::chars_format::scientific, 14).ptr;
        });
        // clang-format on
    }

    /* ---- Text to number ------------------------------------------------- */
    static Texts numtexts[3], shorts, digits[6];
    static const int DIGITS[] = {1, 15, 19, 20, 60, 250};
    {
        double xs[NIN];
        for (int k = 0; k < 3; k++) {
            random_doubles(xs, SPANS[k]);
            for (int i = 0; i < NIN; i++)
                CHAINEDENOMBRE(bits(xs[i]), numtexts[k].text[i]);
            numtexts[k].index();
        }
        for (int i = 0; i < NIN; i++)
            short_text(shorts.text[i]);
        shorts.index();
        for (int k = 0; k < 6; k++) {
            for (int i = 0; i < NIN; i++)
                digit_text(digits[k].text[i], DIGITS[k]);
            digits[k].index();
        }
    }

    section = "text to number";
    auto from_text_of = [=](const Texts *t) {
        return [=](long n) {
            auto f = from_text;
            for (long i = 0; i < n; i++) {
                int k = i & (NIN - 1);
                sink_d = value(f(t->text[k], t->len[k]));
            }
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
    int t_nd[3], b_fc[3], t_ndd[6], b_fcd[6];
    for (int k = 0; k < 3; k++) {
        char what[64];
        snprintf(what, sizeof what, "NOMBREDECHAINE, number texts within %d", SPANS[k]);
        t_nd[k] = figure(what, from_text_of(&numtexts[k]));
        snprintf(what, sizeof what, "from_chars, number texts within %d", SPANS[k]);
        b_fc[k] = baseline(what, from_chars_of(&numtexts[k]));
    }
    int t_ndsh = figure("NOMBREDECHAINE, short texts", from_text_of(&shorts));
    int b_fcsh = baseline("from_chars, short texts", from_chars_of(&shorts));
    for (int k = 0; k < 6; k++) {
        char what[64];
        snprintf(what, sizeof what, "NOMBREDECHAINE, %d-digit texts", DIGITS[k]);
        t_ndd[k] = figure(what, from_text_of(&digits[k]));
        snprintf(what, sizeof what, "from_chars, %d-digit texts", DIGITS[k]);
        b_fcd[k] = baseline(what, from_chars_of(&digits[k]));
    }

    /* ---- Targets -------------------------------------------------------- */
    /* The calls' targets; those of the 64-bit DLL, whose doubles cross in
       XMM0 with no x87 load, are closer to the empty call. */
    const bool x64 = sizeof(void *) == 8;
    const double INT_CALL = x64 ? 1.2 : 1.3, DOUBLE_CALL = x64 ? 1.5 : 2.5,
                 REAL_CALL = x64 ? 1.5 : 2.0;
    row("ea(3) register", t_ea, "empty int(int) register", {b_i_reg}, INT_CALL);
    row("stdea(3)", t_stdea, "empty int(int) stdcall", {b_i_std}, INT_CALL);
    row("_cea(3)", t_cea, "empty int(int) cdecl", {b_i_cdc}, INT_CALL);
    row("ead(3) register", t_ead, "empty double(int) register", {b_d_reg}, DOUBLE_CALL);
    row("stdead(3)", t_stdead, "empty double(int) stdcall", {b_d_std}, DOUBLE_CALL);
    row("_cead(3)", t_cead, "empty double(int) cdecl", {b_d_cdc}, DOUBLE_CALL);
    row("stdrsas(0) (single)", t_rsas, "empty single(int) stdcall", {b_si}, DOUBLE_CALL);
    row("pead(3) (pointer)", t_pead, "empty double *(int) register", {b_pd}, DOUBLE_CALL);
    row("eadouble(3.0) register", t_eadouble, "empty double(double) stdcall", {b_dd_std},
        REAL_CALL);
    row("stdeadouble(3.0)", t_stdeadouble, "empty double(double) stdcall", {b_dd_std}, REAL_CALL);
    row("_ceadouble(3.0)", t_ceadouble, "empty double(double) cdecl", {b_dd_cdc}, REAL_CALL);
    row("stdebdouble(1.0)", t_stdebdouble, "empty double(double) stdcall", {b_dd_std}, REAL_CALL);
    row("stdrsadouble(0.0)", t_stdrsadouble, "empty double(double) stdcall", {b_dd_std}, REAL_CALL);
    row("ea(0) seconds in the minute", t_ea0, "GetLocalTime", {b_clock}, 1.03);
    row("ea(1) seconds since midnight", t_ea1, "GetLocalTime", {b_clock}, 1.03);
    row("ead(0) seconds in the minute", t_ead0, "GetLocalTime", {b_clock}, 1.03);
    row("ead(1) seconds since midnight", t_ead1, "GetLocalTime", {b_clock}, 1.03);
    row("ead(2) date and time", t_ead2, "GetLocalTime", {b_clock}, 1.06);
    for (int k = 0; k < 3; k++) {
        char what[64], base[64];
        snprintf(what, sizeof what, "CHAINEDENOMBRE, exponents within %d", SPANS[k]);
        snprintf(base, sizeof base, "to_chars, exponents within %d", SPANS[k]);
        row(what, t_cn[k], base, {b_tc[k]}, SPANS[k] == 20 ? 0.75 : 2.0);
    }
    for (int k = 0; k < 3; k++) {
        char what[64], base[64];
        snprintf(what, sizeof what, "NOMBREDECHAINE, number texts within %d", SPANS[k]);
        snprintf(base, sizeof base, "from_chars, number texts within %d", SPANS[k]);
        row(what, t_nd[k], base, {b_fc[k]}, 0.9);
    }
    row("NOMBREDECHAINE, short texts", t_ndsh, "from_chars, short texts", {b_fcsh}, 0.9);
    for (int k = 0; k < 6; k++) {
        char what[64], base[64];
        snprintf(what, sizeof what, "NOMBREDECHAINE, %d-digit texts", DIGITS[k]);
        snprintf(base, sizeof base, "from_chars, %d-digit texts", DIGITS[k]);
        row(what, t_ndd[k], base, {b_fcd[k]}, 0.9);
    }

    /* ---- Text entry points ---------------------------------------------- */
    /* Each against its peer pipeline on the same arguments: from_chars of
       every argument (after its leading blanks), the empty call of the
       same shape and family, and for a value to_chars of the value the
       entry point writes. */
    struct TextEntry {
        const char *name;
        char shape;
        const char *x, *y;
    };
    // clang-format off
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
    // clang-format on
    section = "text entry points, and their peer pipelines";
    for (const TextEntry &e : entries) {
        bool std_ = e.name[0] == 's';
        const char *x = e.x, *y = e.y, *res;
        int t, peer;
        char what[64], lbl[64];
        snprintf(what, sizeof what, y ? "%s(\"%s\", \"%s\")" : "%s(\"%s\")", e.name, x,
                 y ? (y[0] == ' ' ? "333.33 text" : y) : "");
        snprintf(lbl, sizeof lbl, "  peer of %s", what);
        const char *x0 = x + strspn(x, " "), *x1 = x + strlen(x);
        const char *y0 = y ? y + strspn(y, " ") : nullptr, *y1 = y ? y + strlen(y) : nullptr;
        if (e.shape == 'w') {
            TttStd fs = proc<TttStd>(dll, e.name);
            TttCdc fc = (TttCdc)fs;
            if (!fs)
                continue;
            res = std_ ? fs(x, y) : fc(x, y);
            double v = value(NOMBREDUTEXTE(res));
            t = std_ ? figure(what,
                              [=](long n) {
                                  TttStd f = fs;
                                  for (long i = 0; i < n; i++)
                                      sink_p = f(x, y);
                              })
                     : figure(what, [=](long n) {
                           TttCdc f = fc;
                           for (long i = 0; i < n; i++)
                               sink_p = f(x, y);
                       });
            TttStd es = e_t_tt_std;
            TttCdc ec = e_t_tt_cdc;
            peer = baseline(lbl, [=](long n) {
                for (long i = 0; i < n; i++) {
                    double a, b;
                    std::from_chars(x0, x1, a);
                    std::from_chars(y0, y1, b);
                    sink_d = a + b;
                    sink_p = std_ ? es(x, y) : ec(x, y);
                    sink_p =
                        std::to_chars(out, out + sizeof out, v, std::chars_format::scientific, 14)
                            .ptr;
                }
            });
        } else {
            TtStd fs = proc<TtStd>(dll, e.name);
            TtCdc fc = (TtCdc)fs;
            if (!fs)
                continue;
            res = std_ ? fs(x) : fc(x);
            bool value_result = e.shape == 'v';
            double v = value_result ? value(NOMBREDUTEXTE(res)) : 0;
            t = std_ ? figure(what,
                              [=](long n) {
                                  TtStd f = fs;
                                  for (long i = 0; i < n; i++)
                                      sink_p = f(x);
                              })
                     : figure(what, [=](long n) {
                           TtCdc f = fc;
                           for (long i = 0; i < n; i++)
                               sink_p = f(x);
                       });
            TtStd es = e_t_t_std;
            TtCdc ec = e_t_t_cdc;
            peer = baseline(lbl, [=](long n) {
                for (long i = 0; i < n; i++) {
                    double a;
                    std::from_chars(x0, x1, a);
                    sink_d = a;
                    sink_p = std_ ? es(x) : ec(x);
                    if (value_result)
                        sink_p = std::to_chars(out, out + sizeof out, v,
                                               std::chars_format::scientific, 14)
                                     .ptr;
                }
            });
        }
        row(what, t, "its peer pipeline", {peer}, 0.9);
    }
    sweep_texts(dll, emp);
    values::sweep(dll, emp);
    host_state_rows(1.1);

    printf("FANTOMIO.dll (%d-bit) benchmark: ns per call, median of %d batches of about %.0f ms "
           "(%d rounds over every measurement, each batch under every host state)\n",
           (int)sizeof(void *) * 8, ROUNDS * BATCHES, BATCH_NS / 1e6, ROUNDS);
    run_all();
    print_figures();
    print_table();
    if (argc > 3)
        write_json(argv[3]);
    if (argc > 4)
        write_markdown(argv[4]);
    return 0;
}
