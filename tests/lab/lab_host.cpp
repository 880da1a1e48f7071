/*
 * fantomio-lab-host.exe MODE: a host of the lab DLL (FANTOMIO_DLL) for the
 * lab's tests (tests/lab/lab_test.py), which set its settings and read its
 * log.  Modes:
 *   known        a known sequence of calls in every family and shape
 *   careless     each careless thing a host can do, once, with a careful call
 *                between; then two threads in one shared-result entry
 *   careful T N  N careful calls over T threads, some under Pascal's word
 *   clock        the lab's clock through fantomio_lab_clock (checks)
 *   channels     channel 1 and channels the device lacks, by integer, double,
 *                pointer and text, under a clock frozen at 00:12:57
 *   loop N       N calls (0: until killed), then unload
 *   load         only the load: "loaded", or "refused" and the error
 *   view         writes the outputs, passes texts, says "ready", then calls
 *                until killed
 *   busy N       writes the outputs, says "ready", then calls stdea(N) back
 *                to back, without pause, until killed (at most a minute);
 *                N = -1: stdsa(0, i) for i = 0, 1, ... instead
 * Checks print "FAIL ..." and end with "MODE: N passed, N failed".
 */
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/host/invoke.h"

namespace {

HMODULE dll;

typedef const char *(*LabText)(const char *);
typedef const char *(*LabVoid)(void);

uint64_t call_i(const char *name, const uint64_t *argv)
{
    Result r = call_named(dll, name, argv);
    return r.eax;
}

/* A double result, from ST(0). */
uint64_t call_d(const char *name, const uint64_t *argv)
{
    Result r = call_named(dll, name, argv);
    uint64_t d = 0;
    CHECK(double_of_x87(r.st0, &d), "%s: ST(0) holds no double", name);
    return d;
}

/* The arguments of the known sequence, by position and kind: a one-argument
   call reads channel 2, a write writes channel 0. */
const double POINTED = 1.5;
uint64_t known_arg(const ExpectedExport &e, int i)
{
    int n = (int)strlen(e.args);
    bool write = n == 2;
    switch (e.args[i]) {
    case 'i': return i == 0 ? I(write ? 0 : 2) : I(1);
    case 'd': return i == 0 ? D(write ? 0.0 : 2.0) : D(1.5);
    case 'f': return F(1.5f);
    case 't': return T(i == 0 ? (write ? "0" : "2") : "1.5");
    case 'p': return P(&POINTED);
    }
    return 0;
}

void known(void)
{
    /* Every export in the order of expected.h, then channels the device
       does not have, and the outputs read back. */
    for (const ExpectedExport &e : EXPECTED) {
        uint64_t argv[2] = {0, 0};
        for (int i = 0; e.args[i]; i++)
            argv[i] = known_arg(e, i);
        clear_sw();
        call_named(dll, e.name, argv);
    }
    const uint64_t nine[2] = {I(9), 0}, minus[2] = {I(-1), 0}, nine_d[2] = {D(9.0), 0};
    const uint64_t zero[2] = {I(0), 0};
    const char *const missing[] = {"ea", "stdead", "_cnea", "stdsb", "stdrsb"};
    for (const char *name : missing) {
        clear_sw();
        call_named(dll, name, !strcmp(name, "stdsb") ? minus : nine);
    }
    clear_sw();
    call_named(dll, "stdeadouble", nine_d);
    const uint64_t nine_t[2] = {T("9"), 0};
    clear_sw();
    call_named(dll, "stdeadstr", nine_t);
    for (const char *name : {"rsa", "stdrsad", "_crsb"}) {
        clear_sw();
        call_named(dll, name, zero);
    }
}

/* An x87 state as FNSAVE stores it with n values pushed. */
void x87_with(int n, uint8_t state[108])
{
    for (int i = 0; i < n; i++)
        __asm__ volatile("fld1");
    __asm__ volatile("fnsave %0" : "=m"(*state));
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(*(const uint16_t *)state));
}

DWORD WINAPI shared_worker(void *arg)
{
    const uint64_t argv[2] = {T("1"), 0};
    const void *fn = entry(dll, "stdeadstr");
    const ExpectedExport *e = signature_of("stdeadstr");
    for (int i = 0, n = (int)(intptr_t)arg; i < n; i++)
        invoke(fn, *e, argv);
    return 0;
}

void careless(void)
{
    const uint64_t three[2] = {I(3), 0};
    const ExpectedExport *stdea = signature_of("stdea");
    const void *fn = entry(dll, "stdea");
    uint32_t words[16];
    /* two x87 registers held */
    uint8_t held[108], out[108];
    x87_with(2, held);
    RawCall c = raw_call_of(fn, *stdea, three, words);
    c.x87_in = held;
    c.x87_out = out;
    raw_call(&c);
    CHECK(c.out_eax == 333, "stdea(3) with two x87 registers held gave %u", c.out_eax);
    call_named(dll, "stdea", three);
    /* the direction flag set */
    c = raw_call_of(fn, *stdea, three, words);
    c.df = 1;
    raw_call(&c);
    CHECK(c.out_eax == 333, "stdea(3) with the direction flag set gave %u", c.out_eax);
    call_named(dll, "stdea", three);
    /* a text with no zero within 256 bytes */
    static char unended[300];
    memset(unended, '7', sizeof unended - 1);
    const uint64_t text[2] = {T(unended), 0};
    call_named(dll, "stdeadstr", text);
    call_named(dll, "stdea", three);
    /* two threads at once in an entry whose result lies in one buffer */
    HANDLE t[4];
    for (HANDLE &h : t)
        h = CreateThread(nullptr, 0, shared_worker, (void *)(intptr_t)10000, 0, nullptr);
    WaitForMultipleObjects(4, t, TRUE, INFINITE);
    for (HANDLE h : t)
        CloseHandle(h);
}

/* Careful calls: every thread calls the entries whose results are its own
   as it likes, the shared ones under a lock; every other thread runs under
   a Pascal-style control word, exceptions unmasked. */
CRITICAL_SECTION shared_lock;
struct Careful {
    int calls, pascal_word;
};

DWORD WINAPI careful_worker(void *arg)
{
    Careful *w = (Careful *)arg;
    uint16_t cw = get_cw();
    if (w->pascal_word)
        set_cw(0x1332);
    const uint64_t two[2] = {I(2), 0}, two_d[2] = {D(2.0), 0}, text[2] = {T("2"), 0};
    for (int i = 0; i < w->calls; i++) {
        switch (i % 6) {
        case 0: call_i("stdea", two); break;
        case 1: call_d("stdead", two); break;
        case 2: call_d("_ceadouble", two_d); break;
        case 3: call_i("stdnead", two); break;
        case 4:
            EnterCriticalSection(&shared_lock);
            call_i("stdeadstr", text);
            LeaveCriticalSection(&shared_lock);
            break;
        default:
            EnterCriticalSection(&shared_lock);
            call_i("pstdead", two);
            LeaveCriticalSection(&shared_lock);
        }
    }
    set_cw(cw);
    return 0;
}

void careful(int threads, int calls)
{
    InitializeCriticalSection(&shared_lock);
    std::vector<HANDLE> t;
    std::vector<Careful> w(threads);
    for (int i = 0; i < threads; i++) {
        w[i] = Careful{calls / threads + (i < calls % threads), i & 1};
        t.push_back(CreateThread(nullptr, 0, careful_worker, &w[i], 0, nullptr));
    }
    WaitForMultipleObjects((DWORD)t.size(), t.data(), TRUE, INFINITE);
    for (HANDLE h : t)
        CloseHandle(h);
    DeleteCriticalSection(&shared_lock);
}

/* ---- The clock -------------------------------------------------------------- */

struct Reading {
    int32_t in_minute, in_day;
    uint64_t date; /* ead(2)'s bits */
};

Reading read_clock_inputs(void)
{
    const uint64_t c0[2] = {I(0), 0}, c1[2] = {I(1), 0}, c2[2] = {I(2), 0};
    Reading r;
    r.in_minute = (int32_t)call_i("stdea", c0);
    r.in_day = (int32_t)call_i("stdea", c1);
    r.date = call_d("stdead", c2);
    return r;
}

/* The date and time value of a reading, worked out here: the day count
   and the fraction, each exact, summed in one rounding by SSE2. */
uint64_t date_of(int y, int mo, int d, int h, int mi, int s, int ms)
{
    double fraction = (double)(((h * 60 + mi) * 60 + s) * 1000 + ms) / 86400000.0;
    return dbits((double)days_since_1899_12_30(y, mo, d) + fraction);
}

void clock_tests(void)
{
    LabText clock = (LabText)entry(dll, "fantomio_lab_clock");
    if (!clock)
        return;
    /* Frozen readings around the calendar's edges. */
    // clang-format off
    const struct { const char *at; int y, mo, d, h, mi, s, ms; } FROZEN[] = {
        {"2026-12-25T00:00:00.000", 2026, 12, 25, 0, 0, 0, 0},
        {"2026-12-24T23:59:59.999", 2026, 12, 24, 23, 59, 59, 999},
        {"2023-02-28T23:59:59.999", 2023, 2, 28, 23, 59, 59, 999},
        {"2023-03-01T00:00:00.000", 2023, 3, 1, 0, 0, 0, 0},
        {"2024-02-28T12:00:00.000", 2024, 2, 28, 12, 0, 0, 0},
        {"2024-02-29T00:00:11.000", 2024, 2, 29, 0, 0, 11, 0},
        {"2024-12-31T23:59:59.999", 2024, 12, 31, 23, 59, 59, 999},
        {"2025-01-01T00:00:00.000", 2025, 1, 1, 0, 0, 0, 0},
        {"1900-03-01T06:00:00.000", 1900, 3, 1, 6, 0, 0, 0},
        {"9999-12-31T23:59:59.999", 9999, 12, 31, 23, 59, 59, 999},
    };
    // clang-format on
    for (const auto &f : FROZEN) {
        std::string setting = std::string("frozen:") + f.at;
        g_context = f.at;
        CHECK(!strcmp(clock(setting.c_str()), ""), "fantomio_lab_clock(%s) refused",
              setting.c_str());
        for (int twice = 0; twice < 2; twice++) {
            Reading r = read_clock_inputs();
            CHECK(r.in_minute == f.s, "ea(0) = %d, expected %d", r.in_minute, f.s);
            CHECK(r.in_day == (f.h * 60 + f.mi) * 60 + f.s, "ea(1) = %d", r.in_day);
            uint64_t want = date_of(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms);
            CHECK(r.date == want, "ead(2) = %.17g, expected %.17g", dval(r.date), dval(want));
        }
    }
    /* Stepping across midnight into 29 February: each reading 1 ms on. */
    g_context = "step";
    CHECK(!strcmp(clock("step:2024-02-28T23:59:59.998,1ms"), ""), "step refused");
    const uint64_t c2[2] = {I(2), 0}, c1[2] = {I(1), 0};
    const uint64_t want_steps[4] = {
        date_of(2024, 2, 28, 23, 59, 59, 998), date_of(2024, 2, 28, 23, 59, 59, 999),
        date_of(2024, 2, 29, 0, 0, 0, 0), date_of(2024, 2, 29, 0, 0, 0, 1)};
    for (uint64_t want : want_steps) {
        uint64_t got = call_d("stdead", c2);
        CHECK(got == want, "stepping: ead(2) = %.17g, expected %.17g", dval(got), dval(want));
    }
    CHECK(!strcmp(clock("step:2024-12-31T23:59:59.999,1ms"), ""), "step refused");
    int32_t before = (int32_t)call_i("stdea", c1), after = (int32_t)call_i("stdea", c1);
    CHECK(before == 86399 && after == 0, "stepping over the year's end: ea(1) %d then %d", before,
          after);
    /* The verbs: freeze where it stands, set, step, run. */
    g_context = "verbs";
    CHECK(!strcmp(clock("step:2024-12-31T23:59:58.000,1s"), ""), "step refused");
    call_d("stdead", c2); /* 23:59:58 */
    CHECK(!strcmp(clock("freeze"), ""), "freeze refused");
    int32_t frozen = (int32_t)call_i("stdea", c1);
    CHECK(frozen == 86399, "freeze: frozen at %d, expected the next step's 86399", frozen);
    CHECK((int32_t)call_i("stdea", c1) == 86399, "freeze: not frozen");
    CHECK(!strcmp(clock("set 2025-06-30T18:45:00"), ""), "set refused");
    uint64_t set_d = call_d("stdead", c2);
    CHECK(set_d == dbits(45838.78125), "set: ead(2) = %.17g, expected 45838.78125", dval(set_d));
    CHECK(!strcmp(clock("step 250ms"), ""), "step D refused");
    call_i("stdea", c1);
    CHECK(call_d("stdead", c2) == date_of(2025, 6, 30, 18, 45, 0, 250), "step D: not 250 ms on");
    CHECK(!strcmp(clock("run"), ""), "run refused");
    int32_t run0 = (int32_t)call_i("stdea", c1);
    Sleep(1100);
    int32_t run1 = (int32_t)call_i("stdea", c1);
    CHECK(run0 == 67500 && run1 >= 67501 && run1 <= 67505, "run: %d then %d after 1.1 s", run0,
          run1);
    CHECK(!strcmp(clock("offset:+1d"), ""), "offset refused");
    SYSTEMTIME st;
    GetLocalTime(&st);
    uint64_t off = call_d("stdead", c2);
    int32_t today = days_since_1899_12_30(st.wYear, st.wMonth, st.wDay);
    CHECK((int32_t)dval(off) == today + 1 || (int32_t)dval(off) == today + 2,
          "offset:+1d: ead(2) = %.17g, today is %d", dval(off), today);
    CHECK(!strcmp(clock("system"), ""), "system refused");
    const char *bad = clock("frozen:2024-02-30T00:00:00");
    CHECK(bad[0] != 0, "frozen:2024-02-30 accepted");
    g_context = "";
}

/* At 00:12:57 channel 1 of the analog inputs reads 777 seconds, which
   is no sentinel; channel 9 is one (lab_test.py reads the log). */
void channels(void)
{
    const uint64_t one[2] = {I(1), 0}, nine[2] = {I(9), 0}, one_d[2] = {D(1.0), 0};
    const uint64_t nine_d[2] = {D(9.0), 0}, one_t[2] = {T("1"), 0}, nine_t[2] = {T("9"), 0};
    const uint64_t sa5[2] = {I(5), I(777)}, sa0[2] = {I(0), I(777)};
    CHECK(call_i("ea", one) == 777, "ea(1) at 00:12:57");
    CHECK(call_i("ea", nine) == 777, "ea(9)");
    CHECK(call_d("stdeadouble", one_d) == D(777.0), "stdeadouble(1.0) at 00:12:57");
    CHECK(call_d("stdeadouble", nine_d) == D(-777.0), "stdeadouble(9.0)");
    CHECK(*(const double *)(uintptr_t)call_i("pstdead", one) == 777.0, "pstdead(1) at 00:12:57");
    CHECK(!strcmp((const char *)(uintptr_t)call_i("stdeadstr", one_t), " 7.77000000000000E+002"),
          "stdeadstr(\"1\") at 00:12:57");
    CHECK(!strcmp((const char *)(uintptr_t)call_i("stdeadstr", nine_t), "-7.77000000000000E+002"),
          "stdeadstr(\"9\")");
    CHECK(call_i("stdsa", sa5) == 777, "stdsa(5, 777)");
    CHECK(call_i("stdsa", sa0) == 777, "stdsa(0, 777)");
}

/* ---- Processes ------------------------------------------------------------ */

void loop(int n)
{
    const uint64_t two[2] = {I(2), 0}, text[2] = {T("1.5"), 0};
    for (int i = 0; n == 0 || i < n; i++) {
        call_named(dll, i & 1 ? "stdea" : "stdeadstr", i & 1 ? two : text);
    }
}

void view(void)
{
    const uint64_t sa[2] = {I(0), I(1234)}, sad[2] = {I(0), D(2.5)}, sb[2] = {I(2), I(1)};
    call_named(dll, "stdsa", sa);
    call_named(dll, "stdsad", sad);
    call_named(dll, "stdsb", sb);
    /* Texts in the ring: short, longer than its 24 bytes, null, unended. */
    static char unended[301];
    memset(unended, '1', 300);
    const uint64_t three[2] = {T("3"), 0}, nine[2] = {T("9"), T("0.125, and then some more bytes")};
    const uint64_t null[2] = {T(nullptr), 0}, long_t[2] = {T(unended), 0};
    call_named(dll, "stdeadstr", three);
    call_named(dll, "_csadstr", nine);
    call_named(dll, "stdeadstr", null);
    call_named(dll, "stdneadstr", long_t);
    printf("ready %lu\n", GetCurrentProcessId());
    fflush(stdout);
    const uint64_t c2[2] = {I(2), 0};
    for (int i = 0; i < 6000; i++) { /* at most a minute */
        call_named(dll, "stdead", c2);
        Sleep(10);
    }
}

/* A host that never pauses: a measurement loop, one busy-waiting on the
   clock (repeat until ea(0) <> last), or one sweeping the analog output. */
void busy(int channel)
{
    const uint64_t sa[2] = {I(0), I(1234)}, sad[2] = {I(0), D(2.5)}, sb[2] = {I(2), I(1)};
    call_named(dll, "stdsa", sa);
    call_named(dll, "stdsad", sad);
    call_named(dll, "stdsb", sb);
    typedef int(__stdcall * Read)(int);
    typedef int(__stdcall * Write)(int, int);
    Read stdea = (Read)(void *)GetProcAddress(dll, "stdea");
    Write stdsa = (Write)(void *)GetProcAddress(dll, "stdsa");
    printf("ready %lu\n", GetCurrentProcessId());
    fflush(stdout);
    volatile int sink = 0;
    for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 60000;)
        for (int i = 0; i < 100000; i++)
            sink = channel < 0 ? stdsa(0, i) : stdea(channel);
    (void)sink;
}

}   // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    const char *mode = argc > 1 ? argv[1] : "";
    if (!strcmp(mode, "load")) {
        const char *path = getenv("FANTOMIO_DLL");
        HMODULE h = LoadLibraryA(path ? path : "FANTOMIO.dll");
        if (h)
            printf("loaded\n");
        else
            printf("refused %lu\n", GetLastError());
        return h ? 0 : 1;
    }
    dll = load_fantomio();
    if (!strcmp(mode, "known"))
        known();
    else if (!strcmp(mode, "careless"))
        careless();
    else if (!strcmp(mode, "careful") && argc == 4)
        careful(atoi(argv[2]), atoi(argv[3]));
    else if (!strcmp(mode, "clock"))
        clock_tests();
    else if (!strcmp(mode, "channels"))
        channels();
    else if (!strcmp(mode, "loop") && argc == 3)
        loop(atoi(argv[2]));
    else if (!strcmp(mode, "view"))
        view();
    else if (!strcmp(mode, "busy") && argc == 3)
        busy(atoi(argv[2]));
    else {
        fprintf(
            stderr,
            "usage: fantomio-lab-host known|careless|careful T N|clock|channels|loop N|load|view|"
            "busy N\n");
        return 2;
    }
    FreeLibrary(dll);
    return report(mode);
}
