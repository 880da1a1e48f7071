/*
 * fantomio-lab-bench.exe FANTOMIO.dll LAB.dll [results.md]
 *
 * What the lab build costs a call, against FANTOMIO.dll in the same run:
 * the lab DLL with no setting (at most 1.1 times the DLL), with the view
 * on (at most 20 ns more), with the view on and a viewer in another thread
 * taking a snapshot as each batch begins, about a hundred times as often
 * as 10 Hz (at most 1.05 times the view alone), and with the log on (the
 * cost of a logged call; the aim is 3 microseconds more).  Each setting is
 * a copy of the lab DLL loaded with it, side by side in this process.
 *
 * Each figure is the median time per call over ROUNDS x BATCHES batches of
 * about a millisecond, the variants of a call taken batch by batch in
 * turn, under the control word 0x037F and MXCSR 0x1F80; calls go through
 * function pointers, and the figures include the loop around the call.
 */
#include <windows.h>

#include <algorithm>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "bench/shapes.h"
#include "lab/view.h"

namespace {

enum { ROUNDS = 5, BATCHES = 5 };
const double BATCH_NS = 1e6;
double ns_per_tick;

int64_t ticks()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

volatile int sink_i;
volatile double sink_d;
const void *volatile sink_p;

// clang-format off
/* n calls of an entry point of each kind. */
void i_reg(const void *f, long n) { IiReg g = (IiReg)f; for (long i = 0; i < n; i++) sink_i = g(3); }
void i_std(const void *f, long n) { IiStd g = (IiStd)f; for (long i = 0; i < n; i++) sink_i = g(3); }
void i_cdc(const void *f, long n) { IiCdc g = (IiCdc)f; for (long i = 0; i < n; i++) sink_i = g(3); }
void d_reg(const void *f, long n) { DiReg g = (DiReg)f; for (long i = 0; i < n; i++) sink_d = g(3); }
void d_std(const void *f, long n) { DiStd g = (DiStd)f; for (long i = 0; i < n; i++) sink_d = g(3); }
void d_cdc(const void *f, long n) { DiCdc g = (DiCdc)f; for (long i = 0; i < n; i++) sink_d = g(3); }
void dd_std(const void *f, long n) { DdStd g = (DdStd)f; for (long i = 0; i < n; i++) sink_d = g(3.0); }
void pd_reg(const void *f, long n) { PdReg g = (PdReg)f; for (long i = 0; i < n; i++) sink_p = g(3); }
void t_std(const void *f, long n) { TtStd g = (TtStd)f; for (long i = 0; i < n; i++) sink_p = g("3"); }
void tt_cdc(const void *f, long n) { TttCdc g = (TttCdc)f; for (long i = 0; i < n; i++) sink_p = g("0", "333.33"); }

struct Case {
    const char *what, *name;
    void (*loop)(const void *, long);
    bool logged; /* also timed with the log on */
};
const Case CASES[] = {
    {"ea(3) register",    "ea",          i_reg,  true},
    {"stdea(3)",          "stdea",       i_std,  true},
    {"_cea(3)",           "_cea",        i_cdc,  true},
    {"ead(3) register",   "ead",         d_reg,  false},
    {"stdead(3)",         "stdead",      d_std,  false},
    {"_cead(3)",          "_cead",       d_cdc,  true},
    {"stdeadouble(3.0)",  "stdeadouble", dd_std, true},
    {"pead(3) (pointer)", "pead",        pd_reg, false},
    {"stdeadstr(\"3\")",  "stdeadstr",   t_std,  true},
    {"_csadstr(\"0\", \"333.33\")", "_csadstr", tt_cdc, true},
};
// clang-format on

/* The variants of a call: which DLL, and how the lab's is set; and, for
   the no-setting figure, the bench's own spread (a second copy of the
   DLL, loaded beside it) and the lab's entry point called past what the
   lab puts before it when it has nothing to do. */
enum Variant { DLL, PLAIN, VIEW, VIEWER, LOG, COPY, DIRECT, VARIANTS };
const char *const VARIANT_WHAT[VARIANTS] = {
    "FANTOMIO.dll", "lab, no setting",   "lab, view on",      "lab, view on, a viewer",
    "lab, log on",  "a copy of the DLL", "lab, past the gate"};

/* The lab's entry point behind an export, past what its gate puts there
   for the lab to take the call: a jump to it, or two NOPs at its start. */
const void *past_gate(const void *f)
{
    const uint8_t *b = (const uint8_t *)f;
    if (b[0] == 0xE9) {
        int32_t d;
        memcpy(&d, b + 1, 4);
        return b + 5 + d;
    }
    if (b[0] == 0x90 && b[1] == 0x90)
        return b + 2;
    return f;
}

/* The viewer: a snapshot of the view each time a batch of VIEWER begins. */
volatile long viewer_batches, viewer_snapshots, viewer_stop;
DWORD WINAPI viewer(void *)
{
    char name[lab_view::NAME_SIZE];
    lab_view::view_name(GetCurrentProcessId(), name);
    HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    const lab_view::Block *b =
        m ? (const lab_view::Block *)MapViewOfFile(m, FILE_MAP_READ, 0, 0, lab_view::view_size())
          : nullptr;
    if (!b || !lab_view::view_valid(b)) {
        fprintf(stderr, "the viewer cannot open the view\n");
        return 1;
    }
    static lab_view::State st;
    long seen = 0;
    while (!viewer_stop) {
        long now = viewer_batches;
        if (now != seen) {
            seen = now;
            viewer_snapshots = viewer_snapshots + lab_view::snapshot(b, &st);
        }
        Sleep(1);
    }
    return 0;
}

/* A copy of a DLL in a folder of its own, loaded with settings. */
HMODULE load_lab(const char *lab, const char *folder, const char *key, const char *value)
{
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    snprintf(path, sizeof path, "%sfantomio-lab-bench-%lu-%s", dir, GetCurrentProcessId(), folder);
    CreateDirectoryA(path, nullptr);
    strcat(path, "\\FANTOMIO.dll");
    if (!CopyFileA(lab, path, FALSE))
        return nullptr;
    if (key)
        SetEnvironmentVariableA(key, value);
    HMODULE h = LoadLibraryA(path);
    if (key)
        SetEnvironmentVariableA(key, nullptr);
    return h;
}

struct Figure {
    double v[ROUNDS * BATCHES];
    double ns;
    long n;
};

double batch(const Case &c, const void *fn, long n)
{
    int64_t t0 = ticks();
    c.loop(fn, n);
    return (double)(ticks() - t0) * ns_per_tick;
}

struct Row {
    std::string what, base;
    double ns, base_ns, limit;
    bool extra; /* the target: ns - base_ns at most limit, else their ratio */
    bool met() const { return extra ? ns - base_ns <= limit : ns / base_ns <= limit; }
};

/* The no-setting figure beside the bench's own spread (a copy of the DLL
   against the DLL) and the lab's entry point called past its gate. */
void spread_table(FILE *f, const Figure (*fig)[VARIANTS], int ncases)
{
    fprintf(f, "| call | FANTOMIO.dll | a copy of it | ratio | lab, no setting | ratio "
               "| lab, past the gate | no setting, more |\n"
               "|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (int c = 0; c < ncases; c++) {
        const Figure *g = fig[c];
        fprintf(f, "| `%s` | %.1f | %.1f | %.2f | %.1f | %.2f | %.1f | %+.1f ns |\n", CASES[c].what,
                g[DLL].ns, g[COPY].ns, g[COPY].ns / g[DLL].ns, g[PLAIN].ns, g[PLAIN].ns / g[DLL].ns,
                g[DIRECT].ns, g[PLAIN].ns - g[DIRECT].ns);
    }
}

}   // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: fantomio-lab-bench FANTOMIO.dll LAB.dll [results.md]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    ns_per_tick = 1e9 / (double)freq.QuadPart;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    SetThreadAffinityMask(GetCurrentThread(), (DWORD_PTR)1 << GetCurrentProcessorNumber());
    uint16_t cw = 0x037F;
    uint32_t mx = 0x1F80;
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(cw), "m"(mx));

    char log[MAX_PATH], dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    snprintf(log, sizeof log, "%sfantomio-lab-bench-%lu.jsonl", dir, GetCurrentProcessId());
    HMODULE dll = LoadLibraryA(argv[1]);
    HMODULE lab[VARIANTS] = {dll,
                             load_lab(argv[2], "plain", nullptr, nullptr),
                             load_lab(argv[2], "view", "FANTOMIO_VIEW", "on"),
                             nullptr,
                             load_lab(argv[2], "log", "FANTOMIO_LOG", log),
                             load_lab(argv[1], "copy", nullptr, nullptr),
                             nullptr};
    lab[VIEWER] = lab[VIEW];
    lab[DIRECT] = lab[PLAIN];
    for (HMODULE h : lab)
        if (!h) {
            fprintf(stderr, "cannot load %s or a copy of %s with its settings\n", argv[1], argv[2]);
            return 2;
        }
    /* The viewer on another processor than the calls'. */
    HANDLE reader = CreateThread(nullptr, 0, viewer, nullptr, CREATE_SUSPENDED, nullptr);
    DWORD_PTR mine = (DWORD_PTR)1 << GetCurrentProcessorNumber(), process, system;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    if (process & ~mine)
        SetThreadAffinityMask(reader, process & ~mine);
    ResumeThread(reader);

    const int NCASES = sizeof CASES / sizeof CASES[0];
    static Figure fig[sizeof CASES / sizeof CASES[0]][VARIANTS];
    const void *fn[sizeof CASES / sizeof CASES[0]][VARIANTS];
    for (int c = 0; c < NCASES; c++)
        for (int v = 0; v < VARIANTS; v++) {
            fn[c][v] = (const void *)GetProcAddress(lab[v], CASES[c].name);
            if (!fn[c][v]) {
                fprintf(stderr, "missing: %s\n", CASES[c].name);
                return 2;
            }
            if (v == DIRECT)
                fn[c][v] = past_gate(fn[c][v]);
            long n = 16;
            double ns;
            while ((ns = batch(CASES[c], fn[c][v], n)) < BATCH_NS / 8 && n < (1L << 26))
                n *= 8;
            fig[c][v].n = std::max(1L, (long)(n * (BATCH_NS / std::max(ns, 1.0))));
        }
    printf("FANTOMIO.dll and the lab DLL: ns per call, median of %d batches of about %.0f ms\n",
           ROUNDS * BATCHES, BATCH_NS / 1e6);
    for (int r = 0; r < ROUNDS; r++) {
        for (int c = 0; c < NCASES; c++)
            for (int b = 0; b < BATCHES; b++)
                for (int k = 0; k < VARIANTS; k++) {
                    int v = (k + b + r) % VARIANTS;
                    if (v == LOG && !CASES[c].logged)
                        continue;
                    if (v == VIEWER)
                        viewer_batches = viewer_batches + 1;
                    fig[c][v].v[r * BATCHES + b] =
                        batch(CASES[c], fn[c][v], fig[c][v].n) / (double)fig[c][v].n;
                }
        fprintf(stderr, "\rround %d of %d", r + 1, ROUNDS);
    }
    fprintf(stderr, "\n");
    viewer_stop = 1;
    WaitForSingleObject(reader, INFINITE);
    for (HMODULE h : {lab[LOG], lab[VIEW], lab[PLAIN], lab[COPY]})
        FreeLibrary(h);
    DeleteFileA(log);

    std::vector<Row> rows;
    printf("\n%-28s", "");
    for (const char *w : VARIANT_WHAT)
        printf(" %22s", w);
    printf("\n");
    for (int c = 0; c < NCASES; c++) {
        printf("  %-26s", CASES[c].what);
        for (int v = 0; v < VARIANTS; v++) {
            Figure &f = fig[c][v];
            if (v == LOG && !CASES[c].logged) {
                printf(" %22s", "");
                continue;
            }
            std::sort(f.v, f.v + ROUNDS * BATCHES);
            f.ns = f.v[ROUNDS * BATCHES / 2];
            printf(" %22.1f", f.ns);
        }
        printf("\n");
        std::string what = CASES[c].what, dll_what = what + ", FANTOMIO.dll";
        double d = fig[c][DLL].ns;
        rows.push_back({what + ", lab, no setting", dll_what, fig[c][PLAIN].ns, d, 1.10, false});
        rows.push_back({what + ", lab, view on", dll_what, fig[c][VIEW].ns, d, 20, true});
        rows.push_back({what + ", lab, view on, a viewer", what + ", lab, view on",
                        fig[c][VIEWER].ns, fig[c][VIEW].ns, 1.05, false});
        if (CASES[c].logged)
            rows.push_back({what + ", lab, log on", dll_what, fig[c][LOG].ns, d, 3000, true});
    }
    printf("\nthe viewer took %ld snapshots\n", viewer_snapshots);

    int met = 0;
    printf("\n%-48s %9s   %-34s %9s %9s  %s\n", "measured", "ns", "baseline", "ns", "", "target");
    for (const Row &r : rows) {
        met += r.met();
        char delta[32], target[32];
        snprintf(delta, sizeof delta, r.extra ? "%+.1f ns" : "%.2f",
                 r.extra ? r.ns - r.base_ns : r.ns / r.base_ns);
        snprintf(target, sizeof target, r.extra ? "+%.0f ns" : "%.2f", r.limit);
        printf("%-48s %9.1f   %-34s %9.1f %9s  <= %-8s %s\n", r.what.c_str(), r.ns, r.base.c_str(),
               r.base_ns, delta, target, r.met() ? "met" : "MISSED");
    }
    printf("\nlab targets met: %d of %d\n\n", met, (int)rows.size());
    spread_table(stdout, fig, NCASES);
    if (argc > 3) {
        FILE *f = fopen(argv[3], "wb");
        if (!f) {
            fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        fprintf(f, "| measured | ns | baseline | ns | ratio or more | target | |\n"
                   "|---|--:|---|--:|--:|--:|---|\n");
        for (const Row &r : rows)
            fprintf(f,
                    r.extra ? "| `%s` | %.1f | %s | %.1f | %+.1f ns | ≤ +%.0f ns | %s |\n"
                            : "| `%s` | %.1f | %s | %.1f | %.2f | ≤ %.2f | %s |\n",
                    r.what.c_str(), r.ns, r.base.c_str(), r.base_ns,
                    r.extra ? r.ns - r.base_ns : r.ns / r.base_ns, r.limit,
                    r.met() ? "met" : "**missed**");
        fprintf(f, "\n");
        spread_table(f, fig, NCASES);
        fclose(f);
    }
    return 0;
}
