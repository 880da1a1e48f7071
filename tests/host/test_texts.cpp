// The text entry points: texts read as numbers, values written as number
// texts, names passed through; through every name of each operation.
#include <stdlib.h>

#include <string>
#include <vector>

#include "invoke.h"

namespace {

HMODULE dll;

uint64_t T(const char *s) { return (uint64_t)(uintptr_t)s; }
uint64_t I(int32_t i) { return (uint32_t)i; }

const char *const ZERO = " 0.00000000000000E+000";
const char *const ONE = " 1.00000000000000E+000";
const char *const N777 = " 7.77000000000000E+002";
const char *const M777 = "-7.77000000000000E+002";
const char *const V333 = " 3.33330000000000E+002";

/* ------------------------------------------------------------------ */
/* A page that may not be read, behind the texts that must not be read past
   their 256th byte.  A read of it is counted and let through (the page is
   made readable: it holds zeros, which end the text), so the check that
   follows fails instead of the process. */

BYTE *g_page;        /* committed, readable */
BYTE *g_guard;       /* the page after it */
DWORD g_page_size;
volatile LONG g_guard_reads;
uintptr_t g_guard_offset;

LONG CALLBACK guard_handler(EXCEPTION_POINTERS *x)
{
    const EXCEPTION_RECORD *r = x->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2 || !g_guard)
        return EXCEPTION_CONTINUE_SEARCH;
    uintptr_t a = (uintptr_t)r->ExceptionInformation[1];
    if (a < (uintptr_t)g_guard || a >= (uintptr_t)g_guard + g_page_size)
        return EXCEPTION_CONTINUE_SEARCH;
    g_guard_reads = g_guard_reads + 1;
    g_guard_offset = a - (uintptr_t)g_guard;
    DWORD old;
    VirtualProtect(g_guard, g_page_size, PAGE_READWRITE, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void arm_guard(void)
{
    DWORD old;
    VirtualProtect(g_guard, g_page_size, PAGE_READWRITE, &old);
    memset(g_guard, 0, g_page_size);
    VirtualProtect(g_guard, g_page_size, PAGE_NOACCESS, &old);
    g_guard_reads = 0;
}

/* A text of n characters that ends where the page ends, not terminated. */
const char *unterminated(size_t n)
{
    char *t = (char *)g_page + g_page_size - n;
    memset(t, '0', n - 1);
    t[n - 1] = '1';
    return t;
}

/* ------------------------------------------------------------------ */

const ExpectedExport *signature_of(const char *name)
{
    for (const ExpectedExport &e : EXPECTED)
        if (!strcmp(e.name, name))
            return &e;
    return nullptr;
}

Result call_named(const char *name, const uint64_t *argv)
{
    Result r;
    memset(&r, 0, sizeof r);
    const ExpectedExport *e = signature_of(name);
    const void *fn = (const void *)GetProcAddress(dll, name);
    CHECK(e && fn, "%s not found", name);
    if (e && fn)
        r = invoke(fn, *e, argv);
    return r;
}

const char *text_of(const Result &r) { return (const char *)(uintptr_t)r.eax; }

/* The double analog output and a relay, read back through stdcall. */
uint64_t memo_sad_bits(uint8_t st0[10])
{
    const uint64_t zero[1] = {I(0)};
    Result r = call_named("stdrsad", zero);
    memcpy(st0, r.st0, 10);
    long double x;
    memcpy(&x, r.st0, 10);
    return dbits((double)x);
}
int32_t relay(int n)
{
    const uint64_t a[1] = {I(n)};
    return (int32_t)call_named("stdrsb", a).eax;
}

/* Prints a text argument or result for a message. */
std::string shown(const char *s)
{
    if (!s)
        return "NULL";
    size_t n = strlen(s);
    if (n > 40)
        return "\"" + std::string(s, 12) + "...\" (" + std::to_string(n) + " chars)";
    return "\"" + std::string(s) + "\"";
}

/* ------------------------------------------------------------------ */
/* Cases: one operation, its text arguments, the text it must give, and
   what the output memory must hold afterwards. */

enum After { NOTHING, SAD_IS, RELAY_IS };

struct Case {
    const char *op;
    const char *x, *y;   /* the text arguments (y for two-argument operations) */
    const char *want;
    After after;
    int32_t relay_no;    /* RELAY_IS */
    uint64_t memo;       /* SAD_IS: bits of the double output; RELAY_IS: 0 or 1 */
    int32_t name_of;     /* name operations: the channel whose name it is, or NO */
};

const int32_t NO = INT32_MIN;

/* Long texts: the reading stops at 255 characters, blanks included. */
const std::string T255 = std::string(254, '0') + "1";           /* 1.0 */
const std::string T256 = std::string(255, '0') + "1";           /* too long: 0.0 */
const std::string T300 = std::string(299, '0') + "1";
const std::string B255 = std::string(254, ' ') + "1";           /* 1.0 */
const std::string B256 = std::string(255, ' ') + "1";
const std::string V255 = std::string(251, '0') + "12.5";        /* 12.5 */
const std::string V256 = std::string(252, '0') + "12.5";

uint64_t D(double d) { return dbits(d); }

std::vector<Case> value_cases(void)
{
    return {
        /* input values, channel numbers read from text */
        {"eadstr", "3", 0, V333, NOTHING, 0, 0, NO}, {"eadstr", "9", 0, M777, NOTHING, 0, 0, NO},
        {"eadstr", "-1", 0, M777, NOTHING, 0, 0, NO}, {"eadstr", "3.49999", 0, V333, NOTHING, 0, 0, NO},
        {"eadstr", "3.5", 0, M777, NOTHING, 0, 0, NO}, {"eadstr", "4294967299", 0, V333, NOTHING, 0, 0, NO},
        {"eadstr", "  3", 0, V333, NOTHING, 0, 0, NO}, {"eadstr", "\t3", 0, V333, NOTHING, 0, 0, NO},
        {"eadstr", "+3", 0, V333, NOTHING, 0, 0, NO}, {"eadstr", "3.", 0, V333, NOTHING, 0, 0, NO},
        {"eadstr", "0.3e1", 0, V333, NOTHING, 0, 0, NO}, {"eadstr", "30E-1", 0, V333, NOTHING, 0, 0, NO},
        {"eadstr", ".3e+1", 0, V333, NOTHING, 0, 0, NO}, {"eadstr", V333, 0, M777, NOTHING, 0, 0, NO},
        {"eadstr", "2147483648", 0, M777, NOTHING, 0, 0, NO}, {"eadstr", "4294967295", 0, M777, NOTHING, 0, 0, NO},
        {"ebstr", "abc", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", " 1 ", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", nullptr, 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", " 1", 0, ONE, NOTHING, 0, 0, NO}, {"ebstr", "1,0", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", "1", 0, ONE, NOTHING, 0, 0, NO}, {"ebstr", "2", 0, N777, NOTHING, 0, 0, NO},
        {"ebstr", "\t1", 0, ONE, NOTHING, 0, 0, NO}, {"ebstr", "\n1", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", "1\n", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "+1", 0, ONE, NOTHING, 0, 0, NO},
        {"ebstr", "- 1", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "1e", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", "1e+", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "1E0", 0, ONE, NOTHING, 0, 0, NO},
        {"ebstr", "1e5.5", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "$1", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", "0x1", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "1.", 0, ONE, NOTHING, 0, 0, NO},
        {"ebstr", ".1e1", 0, ONE, NOTHING, 0, 0, NO}, {"ebstr", ".", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", "0.5", 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", "1.5", 0, N777, NOTHING, 0, 0, NO},
        {"ebstr", "4294967297", 0, ONE, NOTHING, 0, 0, NO}, {"ebstr", "-0", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", "1.0000000000000000000001", 0, ONE, NOTHING, 0, 0, NO},
        {"ebstr", "12abc", 0, ZERO, NOTHING, 0, 0, NO} /* not 12, which is no channel */,
        {"ebstr", "1 1", 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", T255.c_str(), 0, ONE, NOTHING, 0, 0, NO}, {"ebstr", T256.c_str(), 0, ZERO, NOTHING, 0, 0, NO},
        {"ebstr", T300.c_str(), 0, ZERO, NOTHING, 0, 0, NO}, {"ebstr", B255.c_str(), 0, ONE, NOTHING, 0, 0, NO},
        {"ebstr", B256.c_str(), 0, ZERO, NOTHING, 0, 0, NO},
        /* the double output: the value read from text, written back as text */
        {"sadstr", "0", "12.5", " 1.25000000000000E+001", SAD_IS, 0, D(12.5), NO},
        {"sadstr", "1", "7", M777, SAD_IS, 0, D(12.5), NO},
        {"sadstr", "0", nullptr, ZERO, SAD_IS, 0, D(0.0), NO},
        {"sadstr", nullptr, "3", " 3.00000000000000E+000", SAD_IS, 0, D(3.0), NO},
        {"sadstr", nullptr, nullptr, ZERO, SAD_IS, 0, D(0.0), NO},
        {"sadstr", "0", "-0", "-0.00000000000000E+000", SAD_IS, 0, 0x8000000000000000ull, NO},
        {"sadstr", "abc", "-.5", "-5.00000000000000E-001", SAD_IS, 0, D(-0.5), NO},
        {"sadstr", "0", "12.5 ", ZERO, SAD_IS, 0, D(0.0), NO},
        {"sadstr", "0.4", "333.33", V333, SAD_IS, 0, D(333.33), NO},
        {"sadstr", "0", "-7.77000000000000E+002", M777, SAD_IS, 0, D(-777.0), NO},
        {"sadstr", "0", V333, V333, SAD_IS, 0, D(333.33), NO},
        {"sadstr", "0", "1.5E+3", " 1.50000000000000E+003", SAD_IS, 0, D(1500.0), NO},
        {"sadstr", "0", "00012", " 1.20000000000000E+001", SAD_IS, 0, D(12.0), NO},
        {"sadstr", "0", "0.1", " 1.00000000000000E-001", SAD_IS, 0, D(0.1), NO},
        {"sadstr", "0", "0.00001", " 1.00000000000000E-005", SAD_IS, 0, D(0.00001), NO},
        {"sadstr", "0", "619198.79704623", " 6.19198797046230E+005", SAD_IS, 0, 0x4122E57D98167186ull, NO},
        {"sadstr", "0", "1e-400", ZERO, SAD_IS, 0, D(0.0), NO},
        {"sadstr", "0", "-1e-400", "-0.00000000000000E+000", SAD_IS, 0, 0x8000000000000000ull, NO},
        {"sadstr", "0", "2.5e-324", " 4.94065645841247E-324", SAD_IS, 0, 1, NO},
        {"sadstr", "0", "1.7976931348623157e308", " 1.79769313486232E+308", SAD_IS, 0, 0x7FEFFFFFFFFFFFFFull, NO},
        {"sadstr", "0", "1.5e300", " 1.50000000000000E+300", SAD_IS, 0, D(1.5e300), NO},
        {"sadstr", "0", "1.9999999999999998", "  2.0000000000000E+000", SAD_IS, 0, 0x3FFFFFFFFFFFFFFFull, NO},
        {"sadstr", "0", "-1.9999999999999998", " -2.0000000000000E+000", SAD_IS, 0, 0xBFFFFFFFFFFFFFFFull, NO},
        {"sadstr", "0", "99999999999999.97", " 1.000000000000000E+014", SAD_IS, 0, 0x42D6BCC41E8FFFFEull, NO},
        {"sadstr", "0", "123456789012344.5", " 1.23456789012345E+014", SAD_IS, 0, D(123456789012344.5), NO},
        {"sadstr", "0", "0.12345678901234529", " 1.23456789012346E-001", SAD_IS, 0, 0x3FBF9ADD3746F643ull, NO},
        {"sadstr", "0", "Nan", ZERO, SAD_IS, 0, D(0.0), NO},
        {"sadstr", "0", V255.c_str(), " 1.25000000000000E+001", SAD_IS, 0, D(12.5), NO},
        {"sadstr", "0", V256.c_str(), ZERO, SAD_IS, 0, D(0.0), NO},
        {"sadstr", T255.c_str(), "5", M777, SAD_IS, 0, D(0.0), NO},
        {"sadstr", T256.c_str(), "5", " 5.00000000000000E+000", SAD_IS, 0, D(5.0), NO},
        {"sadstr", "4294967296", "2.5", " 2.50000000000000E+000", SAD_IS, 0, D(2.5), NO},
        /* relays */
        {"sbstr", "1", "1", ONE, RELAY_IS, 1, 1, NO},
        {"sbstr", "1", "oui", ZERO, RELAY_IS, 1, 0, NO},
        {"sbstr", "1", "1", ONE, RELAY_IS, 1, 1, NO},
        {"sbstr", "1", nullptr, ZERO, RELAY_IS, 1, 0, NO},
        {"sbstr", nullptr, "1", ONE, RELAY_IS, 0, 1, NO},
        {"sbstr", nullptr, nullptr, ZERO, RELAY_IS, 0, 0, NO},
        {"sbstr", "2", "0.6", ONE, RELAY_IS, 2, 1, NO},
        {"sbstr", "2", "1.5", " 2.00000000000000E+000", RELAY_IS, 2, 0, NO},
        {"sbstr", "3.4", "1", ONE, RELAY_IS, 3, 1, NO},
        {"sbstr", "3", "4294967295", "-1.00000000000000E+000", RELAY_IS, 3, 0, NO},
        {"sbstr", "3", "4294967297", ONE, RELAY_IS, 3, 1, NO},
        {"sbstr", "3", "1 ", ZERO, RELAY_IS, 3, 0, NO},
        {"sbstr", "4", "1", N777, RELAY_IS, 3, 0, NO},
        {"sbstr", "-1", "1", N777, RELAY_IS, 0, 0, NO},
        {"sbstr", "2", T255.c_str(), ONE, RELAY_IS, 2, 1, NO},
        {"sbstr", "2", T256.c_str(), ZERO, RELAY_IS, 2, 0, NO},
        /* names: the name operation's own text */
        {"neadstr", "2", 0, "date (fraction de jour)", NOTHING, 0, 0, 2},
        {"neadstr", "0", 0, "seconde dans min", NOTHING, 0, 0, 0},
        {"neadstr", "1", 0, "seconde dans jour", NOTHING, 0, 0, 1},
        {"neadstr", "3", 0, "nombre 333.33", NOTHING, 0, 0, 3},
        {"neadstr", "4", 0, "", NOTHING, 0, 0, 4}, {"neadstr", "1.5", 0, "date (fraction de jour)", NOTHING, 0, 0, 2},
        {"neadstr", "-0.4", 0, "seconde dans min", NOTHING, 0, 0, 0},
        {"neadstr", "abc", 0, "seconde dans min", NOTHING, 0, 0, 0},
        {"neadstr", nullptr, 0, "seconde dans min", NOTHING, 0, 0, 0},
        {"nsadstr", "0", 0, "SA fictive", NOTHING, 0, 0, 0}, {"nsadstr", "0.6", 0, "", NOTHING, 0, 0, 1},
        {"nsadstr", "-0", 0, "SA fictive", NOTHING, 0, 0, 0}, {"nsadstr", nullptr, 0, "SA fictive", NOTHING, 0, 0, 0},
        {"nsadstr", "1", 0, "", NOTHING, 0, 0, 1},
        {"nebstr", "7", 0, "", NOTHING, 0, 0, 7}, {"nebstr", "1", 0, "EB fictive 1", NOTHING, 0, 0, 1},
        {"nebstr", "0.5", 0, "EB fictive 0", NOTHING, 0, 0, 0}, {"nebstr", "1.5", 0, "", NOTHING, 0, 0, 2},
        {"nebstr", "1e0", 0, "EB fictive 1", NOTHING, 0, 0, 1},
        {"nebstr", T255.c_str(), 0, "EB fictive 1", NOTHING, 0, 0, 1},
        {"nebstr", T256.c_str(), 0, "EB fictive 0", NOTHING, 0, 0, 0},
        {"nsbstr", "3.4", 0, "relais D", NOTHING, 0, 0, 3}, {"nsbstr", "2.5", 0, "relais C", NOTHING, 0, 0, 2},
        {"nsbstr", "0", 0, "relais A", NOTHING, 0, 0, 0}, {"nsbstr", "1", 0, "relais B", NOTHING, 0, 0, 1},
        {"nsbstr", "4", 0, "", NOTHING, 0, 0, 4}, {"nsbstr", "-1", 0, "", NOTHING, 0, 0, -1},
        {"nsbstr", nullptr, 0, "relais A", NOTHING, 0, 0, 0},
    };
}

/* The core name operation behind a name text entry: "neadstr" is "nead". */
std::string core_of(const char *op) { return std::string(op, strlen(op) - 3); }

void run_case(const Case &c)
{
    OpEntry en[8];
    int n = entries_of(dll, c.op, en, 8);
    CHECK(n > 0, "no entry point for %s", c.op);
    for (int i = 0; i < n; ++i) {
        g_context = en[i].label;
        if (!en[i].fn) {
            CHECK(0, "missing");
            continue;
        }
        bool two = strlen(en[i].e->args) == 2;
        std::string args = two ? shown(c.x) + ", " + shown(c.y) : shown(c.x);
        const uint64_t argv[2] = {T(c.x), T(c.y)};
        const char *got = text_of(invoke(en[i].fn, *en[i].e, argv));
        CHECK(got && !strcmp(got, c.want), "%s(%s) gave %s, expected %s", en[i].label, args.c_str(),
              shown(got).c_str(), shown(c.want).c_str());
        if (c.name_of != NO) {
            const uint64_t ch[1] = {I(c.name_of)};
            const char *core = text_of(call_named(core_of(c.op).c_str(), ch));
            CHECK(got == core, "%s(%s) gave %p, not the pointer %p of %s(%d)", en[i].label, args.c_str(),
                  (const void *)got, (const void *)core, core_of(c.op).c_str(), c.name_of);
        }
        if (c.after == SAD_IS) {
            uint8_t st0[10], want[10];
            uint64_t b = memo_sad_bits(st0);
            extended_of_double(c.memo, want);
            CHECK(!memcmp(st0, want, 10), "after %s(%s), rsad(0) is 0x%016llX (%.17g), expected 0x%016llX (%.17g)",
                  en[i].label, args.c_str(), (unsigned long long)b, dval(b), (unsigned long long)c.memo,
                  dval(c.memo));
        } else if (c.after == RELAY_IS) {
            int32_t r = relay(c.relay_no);
            CHECK(r == (int32_t)c.memo, "after %s(%s), rsb(%d) is %d, expected %d", en[i].label, args.c_str(),
                  c.relay_no, r, (int)c.memo);
        }
    }
    g_context = "";
}

/* ------------------------------------------------------------------ */
/* Clock channels as text. */

__attribute__((target("sse2,fpmath=sse"))) double date_value(int32_t day, uint32_t ms)
{
    double x = (double)(int32_t)ms / 86400000.0;
    return (double)day + x;
}

double date_of(const SYSTEMTIME &t)
{
    return date_value(days_since_1899_12_30(t.wYear, t.wMonth, t.wDay),
                      ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds);
}

/* The number text of a whole number below 10^15. */
std::string whole_text(int32_t v)
{
    if (v == 0)
        return ZERO;
    std::string d = std::to_string(v < 0 ? -v : v);
    char buf[40];
    std::string m = d.substr(1) + std::string(14 - (d.size() - 1), '0');
    snprintf(buf, sizeof buf, "%c%c.%sE+%03d", v < 0 ? '-' : ' ', d[0], m.c_str(), (int)d.size() - 1);
    return buf;
}

/* A date-time value's text: " d.ddddddddddddddE+ddd". */
bool date_text_form(const char *s)
{
    if (!s || strlen(s) != 22 || s[0] != ' ' || s[2] != '.' || s[17] != 'E' || s[18] != '+')
        return false;
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21})
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

void clock_texts(void)
{
    struct { const char *x; int kind; } cases[] = {   /* 0 seconds in minute, 1 since midnight, 2 date */
        {"0", 0}, {"1", 1}, {"2", 2}, {"2.5", 2}, {"1.5", 2}, {"4294967298", 2}, {"-0.5", 0},
        {"4294967297", 1}, {"abc", 0}, {nullptr, 0}, {"", 0},
    };
    for (const auto &c : cases) {
        OpEntry en[8];
        int n = entries_of(dll, "eadstr", en, 8);
        for (int i = 0; i < n; ++i) {
            g_context = en[i].label;
            if (!en[i].fn)
                continue;
            const uint64_t argv[1] = {T(c.x)};
            SYSTEMTIME t0, t1;
            GetLocalTime(&t0);
            const char *got = text_of(invoke(en[i].fn, *en[i].e, argv));
            GetLocalTime(&t1);
            std::string g = got ? got : "(null)";
            if (c.kind < 2) {
                int32_t a = c.kind ? (t0.wHour * 60 + t0.wMinute) * 60 + t0.wSecond : t0.wSecond;
                int32_t b = c.kind ? (t1.wHour * 60 + t1.wMinute) * 60 + t1.wSecond : t1.wSecond;
                CHECK(g == whole_text(a) || g == whole_text(b), "%s(%s) gave %s; the clock read %d then %d seconds",
                      en[i].label, shown(c.x).c_str(), shown(got).c_str(), a, b);
                continue;
            }
            /* the date and time, to within a second of the clock */
            double lo = date_of(t0) - 1.0 / 86400, hi = date_of(t1) + 1.0 / 86400;
            CHECK(date_text_form(got), "%s(%s) gave %s, not a date-time value's number text", en[i].label,
                  shown(c.x).c_str(), shown(got).c_str());
            double v = got ? strtod(got, nullptr) : 0;
            CHECK(v >= lo && v <= hi, "%s(%s) gave %s; the clock read %.10f to %.10f", en[i].label,
                  shown(c.x).c_str(), shown(got).c_str(), date_of(t0), date_of(t1));
            /* and read by the library's own rule */
            std::string copy = g;
            const uint64_t w[2] = {T("0"), T(copy.c_str())};
            call_named("stdsadstr", w);
            uint8_t st0[10];
            double back = dval(memo_sad_bits(st0));
            CHECK(back >= lo && back <= hi, "%s(%s) gave %s, which stdsadstr reads as %.17g; the clock read %.10f "
                  "to %.10f", en[i].label, shown(c.x).c_str(), shown(got).c_str(), back, date_of(t0), date_of(t1));
        }
    }
    g_context = "";
}

/* ------------------------------------------------------------------ */
/* Value texts stay where they are until their entry point is called
   again: each entry point has its own. */

void buffers(void)
{
    struct { const char *name; const char *x, *y, *want; } calls[] = {
        {"stdeadstr", "3", 0, V333}, {"_ceadstr", "9", 0, M777},
        {"stdebstr", "1", 0, ONE}, {"_cebstr", "2", 0, N777},
        {"stdsadstr", "0", "12.5", " 1.25000000000000E+001"}, {"_csadstr", "0", "-0.25", "-2.50000000000000E-001"},
        {"stdsbstr", "1", "1", ONE}, {"_csbstr", "2", "5", " 5.00000000000000E+000"},
    };
    const char *texts[8];
    int k = 0;
    for (const auto &c : calls) {
        const uint64_t a[2] = {T(c.x), T(c.y)};
        texts[k++] = text_of(call_named(c.name, a));
    }
    /* other calls in between: names, and the integer and double views */
    const uint64_t two[1] = {T("2")}, zero[1] = {I(0)}, z2[2] = {I(0), D(0.5)};
    call_named("stdneadstr", two);
    call_named("_cnsbstr", two);
    call_named("stdead", zero);
    call_named("_csad", z2);
    call_named("stdtitre", zero);
    k = 0;
    for (const auto &c : calls) {
        const char *t = texts[k++];
        CHECK(t && !strcmp(t, c.want), "the text of %s(%s%s%s) became %s after calls of other entry points, "
              "expected %s", c.name, shown(c.x).c_str(), c.y ? ", " : "", c.y ? shown(c.y).c_str() : "",
              shown(t).c_str(), shown(c.want).c_str());
    }
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            CHECK(texts[i] != texts[j], "%s and %s return the same buffer", calls[i].name, calls[j].name);
    /* the decorated alias is the same entry point as its _c name */
    const uint64_t three[1] = {T("3")};
    const void *fn = (const void *)GetProcAddress(dll, "P$FANTOMIO_CEADSTR$PCHAR$$PCHAR");
    CHECK(fn != nullptr, "P$FANTOMIO_CEADSTR$PCHAR$$PCHAR not found");
    const char *alias = fn ? text_of(invoke(fn, *signature_of("_ceadstr"), three)) : nullptr;
    CHECK(alias == texts[1], "P$FANTOMIO_CEADSTR$PCHAR$$PCHAR does not answer in the buffer of _ceadstr");
    CHECK(alias && !strcmp(alias, V333), "P$FANTOMIO_CEADSTR$PCHAR$$PCHAR(\"3\") gave %s", shown(alias).c_str());
}

/* ------------------------------------------------------------------ */
/* No byte past the 256th is read: texts without a terminator that end
   where readable memory ends. */

void guard_page(void)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    g_page_size = si.dwPageSize;
    g_page = (BYTE *)VirtualAlloc(nullptr, 2 * g_page_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    CHECK(g_page != nullptr, "VirtualAlloc failed: %lu", GetLastError());
    if (!g_page)
        return;
    g_guard = g_page + g_page_size;
    PVOID h = AddVectoredExceptionHandler(1, guard_handler);
    arm_guard();

    /* Texts of 256 characters or more read as 0.0; a text of 255 that
       ends with its terminator on the last readable byte reads as 1.0. */
    struct { size_t len; bool terminated; const char *zero_text, *name; } texts[] = {
        {256, false, ZERO, "EB fictive 0"}, {300, false, ZERO, "EB fictive 0"},
        {g_page_size, false, ZERO, "EB fictive 0"}, {256, true, ONE, "EB fictive 1"},
    };
    for (const auto &t : texts) {
        const char *x;
        if (t.terminated) {
            x = unterminated(t.len);   /* 255 characters and the zero, at the end */
            memmove((char *)x, x + 1, t.len - 1);
            ((char *)x)[t.len - 1] = 0;
        } else {
            x = unterminated(t.len);
        }
        char what[64];
        snprintf(what, sizeof what, "a text of %u characters%s at the end of readable memory",
                 (unsigned)(t.terminated ? t.len - 1 : t.len), t.terminated ? " and its terminator" : "");

        struct { const char *name; int at; const char *other, *want; After after; int relay_no; uint64_t memo; } calls[] = {
            {"stdebstr", 0, 0, t.zero_text, NOTHING, 0, 0}, {"_cebstr", 0, 0, t.zero_text, NOTHING, 0, 0},
            {"stdnebstr", 0, 0, t.name, NOTHING, 0, 0}, {"_cnebstr", 0, 0, t.name, NOTHING, 0, 0},
            {"stdsadstr", 1, "0", t.terminated ? ONE : ZERO, SAD_IS, 0, D(t.terminated ? 1.0 : 0.0)},
            {"_csadstr", 1, "0", t.terminated ? ONE : ZERO, SAD_IS, 0, D(t.terminated ? 1.0 : 0.0)},
            {"stdsadstr", 0, "5", t.terminated ? M777 : " 5.00000000000000E+000", SAD_IS, 0,
             D(t.terminated ? 99.0 : 5.0)},
            {"stdsbstr", 1, "2", t.terminated ? ONE : ZERO, RELAY_IS, 2, t.terminated ? 1u : 0u},
            {"_csbstr", 0, "1", ONE, RELAY_IS, t.terminated ? 1 : 0, 1},
            {"stdneadstr", 0, 0, t.terminated ? "seconde dans jour" : "seconde dans min", NOTHING, 0, 0},
            {"_cnsadstr", 0, 0, t.terminated ? "" : "SA fictive", NOTHING, 0, 0},
            {"stdnsbstr", 0, 0, t.terminated ? "relais B" : "relais A", NOTHING, 0, 0},
        };
        for (const auto &c : calls) {
            g_context = c.name;
            /* put the written output somewhere else first */
            const uint64_t reset[2] = {T("0"), T("99")}, off[2] = {T("2"), T("7")};
            call_named("stdsadstr", reset);
            call_named("stdsbstr", off);
            const uint64_t off1[2] = {T("1"), T("0")}, off0[2] = {T("0"), T("0")};
            call_named("stdsbstr", off1);
            call_named("stdsbstr", off0);

            uint64_t argv[2] = {0, 0};
            argv[c.at] = T(x);
            if (c.other)
                argv[1 - c.at] = T(c.other);
            arm_guard();
            const char *got = text_of(call_named(c.name, argv));
            LONG reads = g_guard_reads;
            uintptr_t off_at = g_guard_offset;
            arm_guard();
            CHECK(reads == 0, "%s read byte %u past the end of %s (argument %d)", c.name, (unsigned)off_at, what,
                  c.at + 1);
            CHECK(got && !strcmp(got, c.want), "%s with %s as argument %d gave %s, expected %s", c.name, what,
                  c.at + 1, shown(got).c_str(), shown(c.want).c_str());
            if (c.after == SAD_IS) {
                uint8_t st0[10], want[10];
                uint64_t b = memo_sad_bits(st0);
                extended_of_double(c.memo, want);
                CHECK(!memcmp(st0, want, 10), "after %s with %s as argument %d, rsad(0) is %.17g, expected %.17g",
                      c.name, what, c.at + 1, dval(b), dval(c.memo));
            } else if (c.after == RELAY_IS) {
                int32_t r = relay(c.relay_no);
                CHECK(r == (int32_t)c.memo, "after %s with %s as argument %d, rsb(%d) is %d, expected %d", c.name,
                      what, c.at + 1, c.relay_no, r, (int)c.memo);
            }
        }
    }
    g_context = "";
    RemoveVectoredExceptionHandler(h);
    g_guard = nullptr;
    VirtualFree(g_page, 0, MEM_RELEASE);
}

} // namespace

void test_texts(void)
{
    dll = load_fantomio();
    for (const Case &c : value_cases())
        run_case(c);
    clock_texts();
    buffers();
    guard_page();
    FreeLibrary(dll);
}
