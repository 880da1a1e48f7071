// Several host threads at once, each with its own x87 control word and
// MXCSR: every integer, double, single and real-indexed call gives the right
// value (a clock channel, a value of some millisecond between the readings
// taken around the call), every thread keeps its floating-point state, and
// while one thread writes the double analog output, the others read back
// only values that were written, never half of one and half of another.
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/host/clock.h"
#include "tests/host/hostile.h"

namespace {

HMODULE dll;

/* Calls per thread; FANTOMIO_THREAD_CALLS may ask for more or fewer. */
const long CALLS = 1000000;

/* What the writer writes to the double analog output, in turn: high and
   low halves all different, normal numbers and denormals. */
const uint64_t WRITTEN[] = {0x400921FB54442D18ull, 0xC05EDD2F1A9FBE77ull, 0x000FFFFFFFFFFFFFull,
                            0x8000000000000001ull};
const int NWRITTEN = sizeof WRITTEN / sizeof WRITTEN[0];

/* The relays and the integer analog output, set before the threads start. */
const int32_t SA_VALUE = 0x1234;
const int32_t RELAYS[4] = {0, 1, 1, 0};

enum Expect { EXACT, CLOCKED, MEMO };

struct Call {
    const char *name;
    std::string label; /* the name and the arguments */
    uint64_t argv[2];
    Expect expect;
    Clock clock;   /* CLOCKED */
    uint64_t want; /* EXACT: an integer, or a double's bits (a single's widened); texts: the text */
    int owner; /* -1: every thread; else the one thread that calls every name of the operation (its
                        result lives in one slot per entry point, and an alias shares its _c name's) */
};

const char *const V333 = " 3.33330000000000E+002";
const char *const ONE = " 1.00000000000000E+000";

std::vector<Call> calls(void)
{
    std::vector<Call> v;
    auto all = [&](const char *op, std::vector<uint64_t> argv, Expect x, Clock c, uint64_t want,
                   int owner) {
        OpEntry en[8];
        int n = entries_checked(dll, op, en, 8);
        for (int i = 0; i < n; ++i) {
            Call k = {
                en[i].label, "", {argv.size() > 0 ? argv[0] : 0, argv.size() > 1 ? argv[1] : 0},
                x,           c,  want,
                owner};
            char a[120];
            k.label =
                std::string(en[i].label) + "(" + args_text(*en[i].e, k.argv, a, sizeof a) + ")";
            v.push_back(k);
        }
    };
    auto exact = [&](const char *op, std::vector<uint64_t> argv, uint64_t want, int owner = -1) {
        all(op, argv, EXACT, NOCLOCK, want, owner);
    };
    auto clocked = [&](const char *op, std::vector<uint64_t> argv, Clock c, int owner = -1) {
        all(op, argv, CLOCKED, c, 0, owner);
    };
    auto written = [&](const char *op, std::vector<uint64_t> argv) {
        all(op, argv, MEMO, NOCLOCK, 0, -1);
    };
    /* the clock and fixed channels of both views, in every family */
    clocked("ea", {I(0)}, SEC);
    clocked("ea", {I(1)}, DAYSEC);
    exact("ea", {I(2)}, 222);
    exact("ea", {I(3)}, 333);
    clocked("ead", {I(0)}, SEC);
    clocked("ead", {I(1)}, DAYSEC);
    clocked("ead", {I(2)}, DATETIME);
    exact("ead", {I(3)}, D(333.33));
    exact("ead", {I(5)}, D(-777.0));
    clocked("eadouble", {D(0.4)}, SEC);
    clocked("eadouble", {D(1.0)}, DAYSEC);
    clocked("eadouble", {D(2.5)}, DATETIME);
    exact("eadouble", {D(3.0)}, D(333.33));
    exact("eb", {I(1)}, 1);
    exact("ebdouble", {D(1.0)}, D(1.0));
    exact("rsa", {I(0)}, SA_VALUE);
    exact("rsb", {I(1)}, 1);
    exact("rsbdouble", {D(3.0)}, D(0.0));
    exact("eas", {I(0)}, widened_single(0x429B8A3Du));
    exact("nead", {I(2)}, T("date (fraction de jour)"));
    exact("nsbdouble", {D(3.0)}, T("relais D"));
    /* the double analog output, read while another thread writes it */
    written("rsad", {I(0)});
    written("rsadouble", {D(0.0)});
    written("rsas", {I(0)});
    /* results through a pointer, and value texts: one slot or buffer per
       entry point, so one thread each */
    clocked("pead", {I(2)}, DATETIME, 0);
    clocked("pead", {I(1)}, DAYSEC, 0);
    clocked("peas", {I(0)}, SEC, 1);
    exact("peas", {I(3)}, widened_single(0x43A6AA3Du), 1);
    exact("eadstr", {T("3")}, T(V333), 2);
    exact("ebstr", {T("1")}, T(ONE), 3);
    exact("sbstr", {T("1"), T("1")}, T(ONE), 4);
    exact("neadstr", {T("2")}, T("date (fraction de jour)"));
    return v;
}

struct Tally {
    long made, wrong;
    std::string first;
};

struct Worker {
    int index;
    uint16_t cw;
    uint32_t mxcsr;
    long calls;
    std::vector<Call> *table;
    std::vector<Tally> tally;
    long state_changed;
    std::string state_first;
    volatile LONG progress;
    volatile const char *current;
};

/* Host state of a worker thread, and the default one its checks run in. */
inline void enter(uint16_t cw, uint32_t mx)
{
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(cw), "m"(mx) : "memory");
}
inline void leave(void) { enter(0x027F, 0x1F80); }

uint8_t g_memo_x87[NWRITTEN][10];
uint32_t g_memo_single[NWRITTEN];

/* Whether a clock channel's value (double bits, or a single's bits) is
   that of a millisecond from `from` to `to`. */
bool clock_fits(Clock c, bool single, uint64_t got, int64_t from, int64_t to)
{
    if (to < from)
        std::swap(from, to);
    if (c == DATETIME && single) {
        /* singles of a rising value: between those of the two ends */
        float g = fval((uint32_t)got);
        return g >= fval(nearest_single(clock_value(c, from))) &&
               g <= fval(nearest_single(clock_value(c, to)));
    }
    if (c == DATETIME) {
        /* the millisecond whose value it would be, and that value exactly */
        double v = dval(got);
        if (!(v >= 0 && v < 3e6))
            return false;
        int64_t day = (int64_t)v;
        int64_t ms = day * 86400000 + llround((v - (double)day) * 86400000.0);
        return ms >= from && ms <= to && clock_value(c, ms) == got;
    }
    for (int64_t s = from / 1000; s <= to / 1000; ++s) {
        uint64_t v = clock_value(c, s * 1000);
        if ((single ? nearest_single(v) : v) == got)
            return true;
    }
    return false;
}

const char *value_text(char kind, uint64_t bits, const uint8_t *st0, char *buf, size_t n)
{
    char x[32];
    switch (kind) {
    case 'i': snprintf(buf, n, "%d", (int32_t)bits); break;
    case 'd':
    case 'f': snprintf(buf, n, "ST(0)=%s (%.17g)", x87_text(st0, x, sizeof x), dval(bits)); break;
    case 'P': snprintf(buf, n, "*p=0x%016llX (%.17g)", (unsigned long long)bits, dval(bits)); break;
    case 'Q':
        snprintf(buf, n, "*p=0x%08X (%.9g)", (uint32_t)bits, (double)fval((uint32_t)bits));
        break;
    case 't': snprintf(buf, n, "%s", quoted((const char *)(uintptr_t)bits).c_str()); break;
    }
    return buf;
}

const char *want_text(char kind, uint64_t want, char *buf, size_t n)
{
    switch (kind) {
    case 'i': snprintf(buf, n, "%d", (int32_t)want); break;
    case 't': snprintf(buf, n, "%s", quoted((const char *)(uintptr_t)want).c_str()); break;
    default: snprintf(buf, n, "%.17g", dval(want)); break;
    }
    return buf;
}

DWORD WINAPI work(void *p)
{
    Worker *w = (Worker *)p;
    std::vector<const Call *> mine;
    for (const Call &c : *w->table)
        if (c.owner < 0 || c.owner == w->index)
            mine.push_back(&c);
    struct Prepared {
        RawCall rc;
        uint32_t words[16];
        const ExpectedExport *e;
    };
    std::vector<Prepared> prep(mine.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        Prepared &q = prep[i];
        q.e = signature_of(mine[i]->name);
        q.rc = raw_call_of((const void *)GetProcAddress(dll, mine[i]->name), *q.e, mine[i]->argv,
                           q.words);
    }
    w->tally.assign(mine.size(), Tally{0, 0, ""});
    leave();
    for (long k = 0; k < w->calls; ++k) {
        size_t i = (size_t)((k + w->index * 7) % (long)mine.size());
        const Call &c = *mine[i];
        Prepared &q = prep[i];
        w->current = c.label.c_str();
        SYSTEMTIME t0, t1;
        if (c.expect == CLOCKED)
            GetLocalTime(&t0);
        RawCall rc = q.rc;
        uint16_t cw, sw;
        uint32_t mx;
        enter(w->cw, w->mxcsr);
        raw_call(&rc);
        __asm__ volatile("fnstsw %0\n\tfnstcw %1\n\tstmxcsr %2"
                         : "=m"(sw), "=m"(cw), "=m"(mx)
                         :
                         : "memory");
        leave();
        if (c.expect == CLOCKED)
            GetLocalTime(&t1);
        InterlockedIncrement(&w->progress);

        char buf[320];
        if ((cw & 0x1F3F) != (w->cw & 0x1F3F) || mx != w->mxcsr || (sw & ~w->cw & 0x3F) ||
            rc.fpu_tags != 0xFFFF) {
            if (!w->state_changed++) {
                snprintf(buf, sizeof buf,
                         "after %s: control word 0x%04X, MXCSR 0x%04X, status word 0x%04X, tag "
                         "word 0x%04X",
                         c.label.c_str(), cw, (unsigned)mx, sw, rc.fpu_tags);
                w->state_first = buf;
            }
        }

        /* the value as bits: a double's, a single's for 'Q', a single's
           widened for 'f' */
        char kind = q.e->result;
        uint64_t got = rc.out_eax;
        if (kind == 'd' || kind == 'f') {
            if (!double_of_x87(rc.st0, &got))
                got = ~0ull;
        } else if (kind == 'P') {
            memcpy(&got, (const void *)(uintptr_t)rc.out_eax, 8);
        } else if (kind == 'Q') {
            uint32_t f;
            memcpy(&f, (const void *)(uintptr_t)rc.out_eax, 4);
            got = f;
        }
        bool ok = false;
        if (c.expect == EXACT) {
            if (kind == 't')
                ok = rc.out_eax &&
                     !strcmp((const char *)(uintptr_t)rc.out_eax, (const char *)(uintptr_t)c.want);
            else if (kind == 'Q')
                ok = got == (uint64_t)nearest_single(c.want);
            else
                ok = got == c.want;
        } else if (c.expect == CLOCKED) {
            bool single = kind == 'f' || kind == 'Q';
            uint64_t v = kind == 'i'   ? dbits((double)(int32_t)got)
                         : kind == 'f' ? nearest_single(got)
                                       : got;
            ok = clock_fits(c.clock, single, v, reading_ms(t0), reading_ms(t1));
        } else {
            for (int n = 0; n < NWRITTEN && !ok; ++n)
                ok = kind == 'f' ? got == widened_single(g_memo_single[n])
                                 : !memcmp(rc.st0, g_memo_x87[n], 10);
        }
        Tally &t = w->tally[i];
        t.made++;
        if (!ok && !t.wrong++) {
            char v[120], x[120];
            if (c.expect == CLOCKED)
                snprintf(buf, sizeof buf, "%s, expected %s",
                         value_text(kind, got, rc.st0, v, sizeof v),
                         clock_expected(c.clock, t0, t1, x, sizeof x));
            else if (c.expect == MEMO)
                snprintf(buf, sizeof buf, "%s, expected one of the values written",
                         value_text(kind, got, rc.st0, v, sizeof v));
            else
                snprintf(buf, sizeof buf, "%s, expected %s",
                         value_text(kind, got, rc.st0, v, sizeof v),
                         want_text(kind, c.want, x, sizeof x));
            t.first = buf;
        }
    }
    w->current = nullptr;
    return 0;
}

/* The writer: the double analog output through sad in every family, each
   of WRITTEN in turn, until told to stop. */
struct Writer {
    volatile LONG stop;
    long writes, wrong;
    volatile LONG progress;
    char first[160]; /* the first wrong write */
};

DWORD WINAPI write_memo(void *p)
{
    Writer *w = (Writer *)p;
    OpEntry en[8];
    int n = entries_of(dll, "sad", en, 8);
    for (long k = 0; !w->stop; ++k) {
        const OpEntry &e = en[k % n];
        uint64_t argv[2] = {I(0), WRITTEN[k % NWRITTEN]};
        Result r = invoke(e.fn, *e.e, argv);
        w->writes++;
        if (memcmp(r.st0, g_memo_x87[k % NWRITTEN], 10) && !w->wrong++) {
            char a[32], b[32];
            snprintf(w->first, sizeof w->first, "%s(0, 0x%016llX) gave ST(0)=%s, expected %s",
                     e.label, (unsigned long long)WRITTEN[k % NWRITTEN],
                     x87_text(r.st0, a, sizeof a), x87_text(g_memo_x87[k % NWRITTEN], b, sizeof b));
        }
        InterlockedIncrement(&w->progress);
    }
    return 0;
}

}   // namespace

void test_hostile_threads(void)
{
    dll = load_fantomio();
    guard_start(250, 1, "hostile_threads"); /* the handler counts x87 faults in any thread */
    long per_thread = CALLS;
    if (const char *e = getenv("FANTOMIO_THREAD_CALLS"))
        per_thread = atol(e);

    for (int n = 0; n < NWRITTEN; ++n) {
        extended_of_double(WRITTEN[n], g_memo_x87[n]);
        g_memo_single[n] = nearest_single(WRITTEN[n]);
    }
    const uint64_t sa[2] = {I(0), I(SA_VALUE)}, sad[2] = {I(0), WRITTEN[0]};
    OpEntry one[8];
    entries_of(dll, "sa", one, 8);
    invoke(one[1].fn, *one[1].e, sa);
    entries_of(dll, "sad", one, 8);
    invoke(one[1].fn, *one[1].e, sad);
    entries_of(dll, "sb", one, 8);
    for (int r = 0; r < 4; ++r) {
        const uint64_t b[2] = {I(r), I(RELAYS[r])};
        invoke(one[1].fn, *one[1].e, b);
    }

    std::vector<Call> table = calls();
    static const uint16_t CWS[6] = {0x037F, 0x027F, 0x1332, 0x1372, 0x007F, 0x0F7F};
    static const uint32_t MXS[6] = {0x1F80, 0x9FC0, 0x7F80, 0x0000, 0x3F80, 0x5F80};
    Worker workers[6];
    HANDLE threads[7];
    for (int i = 0; i < 6; ++i) {
        workers[i].index = i;
        workers[i].cw = CWS[i];
        workers[i].mxcsr = MXS[i];
        workers[i].calls = per_thread;
        workers[i].table = &table;
        workers[i].state_changed = 0;
        workers[i].progress = 0;
        workers[i].current = nullptr;
    }
    Writer writer = {0, 0, 0, 0, ""};
    LONG fp_faults_before = g_fp_faults;
    DWORD start = GetTickCount();
    threads[6] = CreateThread(nullptr, 0, write_memo, &writer, 0, nullptr);
    for (int i = 0; i < 6; ++i)
        threads[i] = CreateThread(nullptr, 0, work, &workers[i], 0, nullptr);

    /* A thread that stops making calls has hung: the group ends there. */
    LONG last[7] = {-1, -1, -1, -1, -1, -1, -1};
    DWORD still[7] = {0};
    while (WaitForMultipleObjects(6, threads, TRUE, 1000) == WAIT_TIMEOUT) {
        for (int i = 0; i < 7; ++i) {
            LONG now = i < 6 ? workers[i].progress : writer.progress;
            bool done = WaitForSingleObject(threads[i], 0) == WAIT_OBJECT_0;
            if (now != last[i] || done) {
                last[i] = now;
                still[i] = 0;
            } else if (++still[i] >= 10) {
                CHECK(0, "thread %d made no call for 10 s, in %s: it hung", i,
                      i < 6 && workers[i].current ? (const char *)workers[i].current : "sad");
                report("hostile_threads");
                fflush(stdout);
                TerminateProcess(GetCurrentProcess(), 1);
            }
        }
    }
    DWORD took = GetTickCount() - start;
    writer.stop = 1;
    WaitForSingleObject(threads[6], INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);

    for (const Worker &w : workers) {
        char who[64];
        snprintf(who, sizeof who, "thread %d, cw 0x%04X, MXCSR 0x%04X", w.index, w.cw,
                 (unsigned)w.mxcsr);
        g_context = who;
        CHECK(w.state_changed == 0,
              "the thread's floating-point state changed in %ld of %ld calls, first %s",
              w.state_changed, w.calls, w.state_first.c_str());
        std::vector<const Call *> mine;
        for (const Call &c : table)
            if (c.owner < 0 || c.owner == w.index)
                mine.push_back(&c);
        for (size_t i = 0; i < mine.size(); ++i) {
            const Tally &t = w.tally[i];
            const Call &c = *mine[i];
            CHECK(t.wrong == 0, "%s gave a wrong value in %ld of %ld calls; the first: %s",
                  c.label.c_str(), t.wrong, t.made, t.first.c_str());
        }
    }
    g_context = "";
    CHECK(writer.wrong == 0,
          "sad returned other than what it wrote in %ld of %ld writes; the first: %s", writer.wrong,
          writer.writes, writer.first);
    CHECK(writer.writes > 1000,
          "the writer made %ld writes while the threads ran, expected more than 1000",
          writer.writes);
    LONG faults = g_fp_faults - fp_faults_before;
    CHECK(faults == 0,
          "%ld x87 exceptions reached the threads, the last 0x%08lX at %p, expected none",
          (long)faults, (unsigned long)g_fp_fault_code, g_fp_fault_at);
    printf("6 threads x %ld calls, beside %ld writes of sad: %lu ms\n", per_thread, writer.writes,
           (unsigned long)took);
    guard_stop();
    FreeLibrary(dll);
}
