// Careless hosts: every export called with the x87 registers as such a host
// leaves them (values left on the stack, an empty stack whose TOP is not 0)
// or with the direction flag set gives the bits it gives from a clean
// state, leaves the host's registers, tags and TOP alone but for the result
// it pushes, and returns.
#include <math.h>

#include <string>
#include <vector>

#include "tests/host/clock.h"
#include "tests/host/hostile.h"

namespace {

HMODULE dll;

const uint64_t SINGLE_DENORM_D = dbits(1e-40); /* a denormal as a single */

/* Doubles that psad reads through its pointer. */
const double PS_NORMAL = 12.5, PS_DENORM = dval(DENORM), PS_SNAN = dval(SNAN_D),
             PS_NDENORM = dval(NDENORM);

/* The double analog output before a call, unless the case says otherwise. */
const uint64_t MEMO = 0xC005E00000000000ull; /* -2.734375 */

struct Case {
    const char *op;
    uint64_t argv[2];
    Clock clock;
    uint64_t memo; /* the double analog output before the call; 0: MEMO */
};

// clang-format off
#define R(op, ...) {op, {__VA_ARGS__}, NOCLOCK, 0}            /* a fixed result */
#define C(op, clock, ...) {op, {__VA_ARGS__}, clock, 0}       /* a clock channel */
#define M(op, memo, ...) {op, {__VA_ARGS__}, NOCLOCK, memo}   /* from that output */
// clang-format on

/* Every operation, on its main paths and on the rare ones: denormal and
   signalling-NaN doubles and singles written and read back. */
// clang-format off
const Case CASES[] = {
    /* integers */
    C("ea", SEC, I(0)), C("ea", DAYSEC, I(1)), R("ea", I(2)), R("ea", I(4)),
    R("eb", I(1)), R("eb", I(2)),
    R("sa", I(0), I(70000)), R("sa", I(1), I(5)),
    R("rsa", I(0)), R("rsa", I(1)),
    R("sb", I(1), I(1)), R("sb", I(2), I(5)), R("sb", I(4), I(1)),
    R("rsb", I(2)), R("rsb", I(4)),
    /* names and device texts */
    R("nea", I(1)), R("nead", I(2)), R("nsa", I(0)), R("nsad", I(1)),
    R("neb", I(0)), R("nsb", I(3)), R("titre"), R("detail"),
    R("titreparam", I(7)), R("detailparam", I(-1)),
    R("titreparamdouble", SNAN_D), R("detailparamdouble", D(2.5)),
    /* doubles */
    C("ead", SEC, I(0)), C("ead", DAYSEC, I(1)), C("ead", DATETIME, I(2)), R("ead", I(3)),
    R("ead", I(4)),
    R("sad", I(0), D(12.5)), R("sad", I(0), DENORM), R("sad", I(0), NDENORM),
    R("sad", I(0), SNAN_D), R("sad", I(0), NSNAN_D), R("sad", I(1), D(7.0)),
    R("rsad", I(0)), M("rsad", DENORM, I(0)), M("rsad", NDENORM, I(0)),
    M("rsad", SNAN_D, I(0)), R("rsad", I(1)),
    /* channel numbers as doubles */
    C("eadouble", SEC, D(0.4)), C("eadouble", DAYSEC, D(1.0)), C("eadouble", DATETIME, D(2.5)),
    R("eadouble", D(3.49999)), R("eadouble", D(3.5)), C("eadouble", SEC, QNAN),
    R("sadouble", D(0.0), D(12.75)), R("sadouble", D(0.4), DENORM),
    R("sadouble", D(0.0), SNAN_D), R("sadouble", D(-0.5), NDENORM),
    R("sadouble", D(1.0), D(1.0)),
    R("rsadouble", D(0.0)), M("rsadouble", DENORM, D(0.0)),
    M("rsadouble", SNAN_D, D(0.3)), R("rsadouble", D(1.5)),
    R("ebdouble", D(1.0)), R("ebdouble", D(2.0)),
    R("sbdouble", D(1.0), D(0.6)), R("sbdouble", D(4.0), D(1.0)),
    R("rsbdouble", D(2.0)), R("rsbdouble", D(4.0)),
    R("neadouble", D(2.0)), R("nsadouble", D(0.4)), R("nebdouble", D(1.0)),
    R("nsbdouble", D(3.0)),
    /* singles */
    R("eas", I(0)),
    R("sas", I(0), F(1.5f)), R("sas", I(0), F_DENORM), R("sas", I(0), F_NDENORM),
    R("sas", I(0), F_SNAN), R("sas", I(1), F(1.5f)),
    R("rsas", I(0)), M("rsas", SINGLE_DENORM_D, I(0)), M("rsas", SNAN_D, I(0)),
    R("rsas", I(1)),
    /* results through pointers */
    C("pead", SEC, I(0)), C("pead", DATETIME, I(2)), R("pead", I(3)),
    C("peas", DAYSEC, I(1)), C("peas", DATETIME, I(2)), R("peas", I(3)),
    R("psad", I(0), P(&PS_NORMAL)), R("psad", I(0), P(&PS_DENORM)),
    R("psad", I(0), P(&PS_NDENORM)), R("psad", I(0), P(&PS_SNAN)),
    /* texts */
    C("eadstr", SEC, T("0")), C("eadstr", DAYSEC, T("1")), C("eadstr", DATETIME, T("2")),
    R("eadstr", T("3")), R("eadstr", T("9")),
    R("sadstr", T("0"), T("0")), R("sadstr", T("0"), T("12.5")),
    R("sadstr", T("0"), T("2.5e-324")), R("sadstr", T("0"), T("1.79769313486232E+308")),
    R("sadstr", T("0"), T("-1e-400")), R("sadstr", T("0"), T("0.12345678901234529")),
    R("sadstr", T("0"), T("99999999999999.97")), R("sadstr", T("0"), T("1.9999999999999998")),
    R("sadstr", T("0"), T("619198.79704623")), R("sadstr", T("1"), T("5")),
    R("ebstr", T("1")), R("ebstr", T(" 1")), R("ebstr", T("abc")),
    R("sbstr", T("1"), T("1")), R("sbstr", T("2"), T("0.6")),
    R("neadstr", T("2")), R("nsadstr", T("0")), R("nebstr", T("1")),
    R("nsbstr", T("3.4")),
};
// clang-format on

/* Values a host may have left on the x87 stack, ST(0) first: normal
   numbers of several magnitudes, a quiet NaN, a denormal extended, an
   infinity and a negative zero. */
// clang-format off
const uint8_t HOST_VALUES[8][10] = {
    {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40},   /* pi */
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xE3, 0xC3},   /* about -1.6e300 */
    {0xAD, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x7F},   /* quiet NaN, payload 0xBAD */
    {0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00},   /* a denormal extended */
    {0x00, 0x00, 0x00, 0x00, 0x21, 0x43, 0x65, 0x87, 0x0C, 0x40},   /* about 8661.3 */
    {0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0xBF},   /* -1/3 */
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F},   /* +infinity */
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},   /* -0 */
};
// clang-format on

/* ------------------------------------------------------------------ */

/* The output memory, set before each call and read after it. */
struct Memory {
    int32_t sa, sb[4];
    uint8_t sad[10]; /* as stdrsad leaves it on the x87 stack */
};

void preset(uint64_t memo)
{
    const uint64_t a[2] = {I(0), I(0x1234)}, d[2] = {I(0), memo ? memo : MEMO};
    call_named(dll, "stdsa", a);
    call_named(dll, "stdsad", d);
    for (int n = 0; n < 4; ++n) {
        const uint64_t b[2] = {I(n), I(n % 2 == 0)};
        call_named(dll, "stdsb", b);
    }
}

Memory memory(void)
{
    Memory m;
    const uint64_t z[1] = {I(0)};
    m.sa = (int32_t)call_named(dll, "_crsa", z).eax;
    memcpy(m.sad, call_named(dll, "stdrsad", z).st0, 10);
    for (int n = 0; n < 4; ++n) {
        const uint64_t b[1] = {I(n)};
        m.sb[n] = (int32_t)call_named(dll, "stdrsb", b).eax;
    }
    return m;
}

bool same_memory(const Memory &a, const Memory &b)
{
    return a.sa == b.sa && !memcmp(a.sad, b.sad, 10) && !memcmp(a.sb, b.sb, sizeof a.sb);
}

const char *memory_text(const Memory &m, char *buf, size_t n)
{
    char s[32];
    snprintf(buf, n, "rsa %d, rsad %s, rsb %d%d%d%d", m.sa, x87_text(m.sad, s, sizeof s), m.sb[0],
             m.sb[1], m.sb[2], m.sb[3]);
    return buf;
}

/* What a call gave, by the kind of its result. */
struct Outcome {
    char kind;
    uintptr_t eax;
    uint8_t st0[10]; /* d, f */
    uint64_t target; /* P: the double, Q: the single */
    char text[64];   /* t */
    bool pushed;     /* d, f: a result is on the stack */
};

/* A result on the x87 stack: a double or a single of the 32-bit DLL (the
   64-bit one returns them in XMM0). */
bool fp_result(char kind) { return sizeof(void *) == 4 && (kind == 'd' || kind == 'f'); }

Outcome outcome_of(const ExpectedExport &e, const Shot &s)
{
    Outcome o;
    memset(&o, 0, sizeof o);
    o.kind = e.result;
    o.eax = s.eax;
    if (fp_result(e.result)) {
        o.pushed = s.after.top() == ((s.before.top() - 1) & 7) && s.after.tag(s.after.top()) != 3;
        memcpy(o.st0, s.after.st(0), 10);
    } else if (e.result == 'd' || e.result == 'f') {
        o.pushed = true;
        memcpy(o.st0, s.st0, 10);
    } else if (s.eax && e.result == 'P') {
        memcpy(&o.target, (const void *)(uintptr_t)s.eax, 8);
    } else if (s.eax && e.result == 'Q') {
        memcpy(&o.target, (const void *)(uintptr_t)s.eax, 4);
    } else if (s.eax && e.result == 't') {
        snprintf(o.text, sizeof o.text, "%s", (const char *)(uintptr_t)s.eax);
    }
    return o;
}

bool same(const Outcome &a, const Outcome &b)
{
    switch (a.kind) {
    case 'd':
    case 'f': return a.pushed == b.pushed && !memcmp(a.st0, b.st0, 10);
    case 'i': return a.eax == b.eax;
    case 'P':
    case 'Q': return (a.eax != 0) == (b.eax != 0) && a.target == b.target;
    case 't': return (a.eax != 0) == (b.eax != 0) && !strcmp(a.text, b.text);
    }
    return false;
}

const char *outcome_text(const Outcome &o, char *buf, size_t n)
{
    char x[32];
    switch (o.kind) {
    case 'd':
    case 'f': {
        long double v;
        memcpy(&v, o.st0, 10);
        if (!o.pushed)
            snprintf(buf, n, "no result pushed");
        else
            snprintf(buf, n, "ST(0)=%s (%.17g)", x87_text(o.st0, x, sizeof x), (double)v);
        break;
    }
    case 'i': snprintf(buf, n, "%d", (int32_t)o.eax); break;
    case 'P':
        snprintf(buf, n, o.eax ? "*p=0x%016llX (%.17g)" : "NULL", (unsigned long long)o.target,
                 dval(o.target));
        break;
    case 'Q':
        snprintf(buf, n, o.eax ? "*p=0x%08llX (%.9g)" : "NULL", (unsigned long long)o.target,
                 (double)fval((uint32_t)o.target));
        break;
    case 't': snprintf(buf, n, "%s", quoted(o.eax ? o.text : nullptr).c_str()); break;
    default: snprintf(buf, n, "?");
    }
    return buf;
}

/* Whether a clock channel's outcome is the value of some millisecond from
   one reading to the other. */
bool clock_agrees(Clock c, const Outcome &o, int64_t from, int64_t to)
{
    if (to < from) /* the clock went back between the readings */
        std::swap(from, to);
    if (to - from > 60000)
        to = from + 60000;
    if (o.kind == 't') {
        if (c != DATETIME) {
            for (int64_t ms = from; ms <= to; ms += 1) {
                char want[32];
                whole_number_text((int32_t)dval(clock_value(c, ms)), want);
                if (!strcmp(o.text, want))
                    return true;
            }
            return false;
        }
        /* a date-time value's text has ten decimals of a day */
        double v;
        return date_text_value(o.text, &v) && v >= dval(clock_value(DATETIME, from)) - 2e-10 &&
               v <= dval(clock_value(DATETIME, to)) + 2e-10;
    }
    for (int64_t ms = from; ms <= to; ++ms) {
        uint64_t v = clock_value(c, ms);
        Outcome w = o;
        switch (o.kind) {
        case 'i': w.eax = (uint32_t)(int32_t)dval(v); break;
        case 'd':
            w.pushed = true;
            extended_of_double(v, w.st0);
            break;
        case 'f':
            w.pushed = true;
            extended_of_double(widened_single(nearest_single(v)), w.st0);
            break;
        case 'P': w.target = v; break;
        case 'Q': w.target = nearest_single(v); break;
        }
        if (same(o, w))
            return true;
    }
    return false;
}

/* ------------------------------------------------------------------ */
/* A host state to call from. */

struct HostState {
    uint16_t cw;
    int depth; /* values left on the stack */
    int top;   /* TOP of an empty stack (depth 0) */
    bool df;
    X87State x87;
    char text[96];
};

HostState host_state(uint16_t cw, int depth, int top, bool df)
{
    HostState h;
    h.cw = cw;
    h.depth = depth;
    h.top = top;
    h.df = df;
    h.x87 = x87_state(cw, depth ? 0 : top, HOST_VALUES, depth);
    if (depth)
        snprintf(h.text, sizeof h.text, "%d host value%s on the x87 stack, cw 0x%04X", depth,
                 depth > 1 ? "s" : "", cw);
    else if (top)
        snprintf(h.text, sizeof h.text, "an empty x87 stack whose TOP is %d, cw 0x%04X", top, cw);
    else
        snprintf(h.text, sizeof h.text, "an empty x87 stack, cw 0x%04X%s", cw,
                 df ? ", the direction flag set" : "");
    return h;
}

/* What one call from state h gave, with every check of the state after it.
   With a baseline, a fixed result must be the baseline's. */
struct Made {
    bool returned;
    Outcome outcome;
    Memory memory;
};

Made make(const OpEntry &en, const Case &c, const HostState &h, const Made *baseline)
{
    const ExpectedExport &e = *en.e;
    char args[200], b1[320], b2[320];
    args_text(e, c.argv, args, sizeof args);
    Made m;
    memset(&m, 0, sizeof m);

    preset(c.memo);
    SYSTEMTIME t0, t1;
    GetLocalTime(&t0);
    Shot s = shoot(en.fn, e, c.argv, h.x87, h.df);
    GetLocalTime(&t1);
    m.returned = s.ended == RETURNED;
    CHECK(m.returned, "%s(%s) with %s %s", en.label, args, h.text, ended_text(s, b1, sizeof b1));
    if (!m.returned)
        return m;
    m.outcome = outcome_of(e, s);
    m.memory = memory();

    const X87State &a = s.after, &b = s.before;
    CHECK(s.fp_faults == 0,
          "%s(%s) with %s raised %ld x87 exceptions, the last 0x%08lX at %p, expected none",
          en.label, args, h.text, (long)s.fp_faults, (unsigned long)g_fp_fault_code, g_fp_fault_at);
    CHECK(
        (a.sw() & ~a.cw() & 0x3F) == 0 && !(a.sw() & 0x80),
        "%s(%s) with %s leaves an unmasked x87 exception pending for the host: status word 0x%04X",
        en.label, args, h.text, a.sw());
    CHECK((a.cw() & 0x1F3F) == (b.cw() & 0x1F3F),
          "%s(%s) with %s: control word 0x%04X after the call, "
          "expected 0x%04X",
          en.label, args, h.text, a.cw(), b.cw());
    CHECK(s.popped == expected_pop(e), "%s(%s) with %s removed %d bytes of arguments, expected %d",
          en.label, args, h.text, s.popped, expected_pop(e));

    /* The host's registers: TOP moved by the result alone, every register
       tagged as before (but the result's), the host's values in place. */
    bool fp = fp_result(e.result);
    int top = fp ? (b.top() - 1) & 7 : b.top();
    CHECK(a.top() == top, "%s(%s) with %s: TOP is %d after the call, expected %d", en.label, args,
          h.text, a.top(), top);
    std::string changed;
    static const char *const TAGS[] = {"valid", "zero", "special", "empty"};
    for (int r = 0; r < 8; ++r) {
        if (fp && r == top)
            continue;
        const uint8_t *was = b.st((r - b.top()) & 7), *now = a.st((r - a.top()) & 7);
        char line[120];
        if (a.tag(r) != b.tag(r))
            snprintf(line, sizeof line, "; register %d (the host's ST(%d)) tagged %s, was %s", r,
                     (r - b.top()) & 7, TAGS[a.tag(r)], TAGS[b.tag(r)]);
        else if (b.tag(r) != 3 && memcmp(was, now, 10))
            snprintf(line, sizeof line, "; register %d (the host's ST(%d)) %s became %s", r,
                     (r - b.top()) & 7, x87_text(was, b1, sizeof b1), x87_text(now, b2, sizeof b2));
        else
            continue;
        changed += line;
    }
    CHECK(changed.empty(), "%s(%s) with %s changed the host's x87 registers: %s", en.label, args,
          h.text, changed.c_str() + (changed.empty() ? 0 : 2));

    if (c.clock != NOCLOCK) {
        CHECK(clock_agrees(c.clock, m.outcome, reading_ms(t0), reading_ms(t1)),
              "%s(%s) with %s gave %s, expected %s", en.label, args, h.text,
              outcome_text(m.outcome, b1, sizeof b1),
              clock_expected(c.clock, t0, t1, b2, sizeof b2));
    } else if (baseline) {
        CHECK(same(m.outcome, baseline->outcome), "%s(%s) with %s gave %s, from a clean state %s",
              en.label, args, h.text, outcome_text(m.outcome, b1, sizeof b1),
              outcome_text(baseline->outcome, b2, sizeof b2));
    }
    if (baseline)
        CHECK(same_memory(m.memory, baseline->memory),
              "%s(%s) with %s left the outputs at %s, from a clean state "
              "at %s",
              en.label, args, h.text, memory_text(m.memory, b1, sizeof b1),
              memory_text(baseline->memory, b2, sizeof b2));
    return m;
}

std::vector<OpEntries> entries_of_cases(void)
{
    std::vector<OpEntries> v = entries_of_rows(dll, CASES, sizeof CASES / sizeof CASES[0]);
    /* every export is reached by some case */
    char buf[64];
    for (const ExpectedExport &e : EXPECTED) {
        bool found = false;
        for (const Case &c : CASES)
            found = found || !strcmp(op_of(e.name, buf), c.op);
        CHECK(found, "no case calls %s", e.name);
    }
    return v;
}

/* Every case through every name, from each state of states, against the
   same call from a clean state (an empty stack, TOP 0, the direction flag
   clear) under the same control word.  An entry point that hung with some
   depth is not called again with that depth or more under that control
   word: each such call counts as failed. */
void run_states(uint16_t cw, const std::vector<HostState> &states)
{
    std::vector<OpEntries> entries = entries_of_cases();
    HostState clean = host_state(cw, 0, 0, false);
    struct Hung {
        const char *label;
        int depth;
        int skipped;
    };
    std::vector<Hung> hung;
    for (size_t i = 0; i < entries.size(); ++i)
        for (int k = 0; k < entries[i].n; ++k) {
            const OpEntry &en = entries[i].en[k];
            g_context = en.label;
            Made base = make(en, CASES[i], clean, nullptr);
            if (!base.returned)
                continue;
            for (const HostState &h : states) {
                if (h.depth == 8 && fp_result(en.e->result))
                    continue; /* a full stack: whatever any function returning a double gives */
                Hung *known = nullptr;
                for (Hung &x : hung)
                    if (!strcmp(x.label, en.label))
                        known = &x;
                if (known && h.depth >= known->depth) {
                    ++known->skipped;
                    continue;
                }
                Made m = make(en, CASES[i], h, &base);
                if (!m.returned && !known)
                    hung.push_back({en.label, h.depth ? h.depth : 1, 0});
            }
        }
    for (const Hung &x : hung)
        if (x.skipped) {
            g_context = x.label;
            g_failed += x.skipped;
            printf(
                "FAIL [%s] %d further calls with %d or more host values on the x87 stack, cw 0x%04X, not made: "
                "it did not return with %d\n",
                x.label, x.skipped, x.depth, cw, x.depth);
        }
    g_context = "";
}

const uint16_t CWS[] = {0x037F, 0x027F, 0x1332};

/* The machinery itself: a hang, a crash and an x87 fault in a call are
   each seen, and the run goes on. */
__attribute__((noinline)) int spin_forever(void)
{
    static volatile int n;
    for (;;)
        n = n + 1;
    return 0;
}
__attribute__((noinline)) int read_null(void) { return *(volatile int *)nullptr; }
__attribute__((noinline)) int divide_by_zero(void)
{
    static volatile long double zero = 0.0L; /* on the x87, also in a 64-bit host */
    volatile long double q = 1.0L / zero;
    return (int)q;
}

void check_machinery(void)
{
    static const ExpectedExport sig = {"self", 'c', "", 'i', 0};
    HostState h = host_state(0x1332, 0, 0, false);
    char how[160];
    Shot s = shoot((const void *)spin_forever, sig, nullptr, h.x87, false);
    CHECK(s.ended == HUNG,
          "a call that never returns %s, expected to be stopped: hangs would hang the group",
          ended_text(s, how, sizeof how));
    s = shoot((const void *)read_null, sig, nullptr, h.x87, false);
    CHECK(s.ended == CRASHED && s.code == EXCEPTION_ACCESS_VIOLATION,
          "a read of address 0 %s, expected to crash "
          "with exception 0x%08lX",
          ended_text(s, how, sizeof how), (unsigned long)EXCEPTION_ACCESS_VIOLATION);
    s = shoot((const void *)divide_by_zero, sig, nullptr, h.x87, false);
    CHECK(s.ended == RETURNED && s.fp_faults == 1,
          "a zero-divide under cw 0x1332 %s with %ld x87 exceptions "
          "counted, expected to return with 1",
          ended_text(s, how, sizeof how), (long)s.fp_faults);
}

}   // namespace

/* Values left on the x87 stack, and an empty stack whose TOP is not 0. */
void test_hostile_x87(void)
{
    dll = load_fantomio();
    guard_start(250, 200, "hostile_x87");
    check_machinery();
    for (uint16_t cw : CWS) {
        std::vector<HostState> states;
        for (int depth = 1; depth <= 8; ++depth)
            states.push_back(host_state(cw, depth, 0, false));
        for (int top = 1; top <= 7; ++top)
            states.push_back(host_state(cw, 0, top, false));
        run_states(cw, states);
    }
    guard_stop();
    FreeLibrary(dll);
}

/* The direction flag set on entry. */
void test_hostile_df(void)
{
    dll = load_fantomio();
    guard_start(250, 200, "hostile_df");
    for (uint16_t cw : CWS)
        run_states(cw, {host_state(cw, 0, 0, true)});
    guard_stop();
    FreeLibrary(dll);
}
