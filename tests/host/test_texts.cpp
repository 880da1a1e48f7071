// The text entry points: texts read as numbers, values written as number
// texts, names passed through; through every name of each operation.
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/host/clock.h"
#include "tests/host/faults.h"
#include "tests/host/invoke.h"

namespace {

// Shared by the helpers below, so test_texts loads the library before the first of them runs and
// frees it after the last. The written outputs live in the library and carry over from one call to
// the next, which is why several checks depend on what an earlier call wrote.
HMODULE dll;

// A value text keeps a blank where a minus sign would stand, and strcmp makes that blank, the 14
// decimals and the three-digit exponent all count. Rounding that carries into a new digit changes
// the layout: 1.9999999999999998 must give two blanks and 13 decimals, 99999999999999.97 one blank
// and 15 decimals.
const char *const ZERO = " 0.00000000000000E+000";
const char *const ONE = " 1.00000000000000E+000";
// The answer for a channel that does not exist: ebstr and sbstr give this positive text, eadstr
// and sadstr the negative one below.
const char *const N777 = " 7.77000000000000E+002";
const char *const M777 = "-7.77000000000000E+002";
const char *const V333 = " 3.33330000000000E+002";

// The pointer may be null, so callers test it before they compare the text.
const char *text_of(const Result &r) { return (const char *)(uintptr_t)r.eax; }

/* The double analog output and a relay, read back through stdcall. */
uint64_t memo_sad_bits(uint8_t st0[10])
{
    const uint64_t zero[1] = {I(0)};
    Result r = call_named(dll, "stdrsad", zero);
    // A long double may take up more room than the ten bytes of the x87 register, and the rest is
    // padding, so exactly ten bytes are copied. st0 keeps the full form for check_after, while the
    // return value is narrowed to a double.
    memcpy(st0, r.st0, 10);
    long double x;
    memcpy(&x, r.st0, 10);
    return dbits((double)x);
}
int32_t relay(int n)
{
    const uint64_t a[1] = {I(n)};
    return (int32_t)call_named(dll, "stdrsb", a).eax;
}

/* ------------------------------------------------------------------ */
/* Cases: one operation, its text arguments, the text it must give, and
   what the output memory must hold afterwards. */

enum After { NOTHING, SAD_IS, RELAY_IS };

// One row drives each name of op in turn. Rows are not independent: where a write is refused, memo
// is the value that an earlier row left in the output. The row that writes 7 to output 1 expects
// the 12.5 of the row before it, so new rows must not come between them.
struct Case {
    const char *op;
    const char *x, *y; /* the text arguments (y for two-argument operations) */
    const char *want;
    After after;
    int32_t relay_no; /* RELAY_IS */
    uint64_t memo;    /* SAD_IS: bits of the double output; RELAY_IS: 0 or 1 */
    // When this is a channel, run_case also asks the core operation for that channel's name and
    // demands the same pointer from both.
    int32_t name_of;  /* name operations: the channel whose name it is, or NO */
};

// The mark cannot be -1, because the nsbstr row for -1 really asks for the name of channel -1.
const int32_t NO = INT32_MIN;

/* Rows: a one-argument operation and its text; sadstr and the double
   output's bits afterwards; sbstr and the relay's state afterwards; a name
   operation and the channel whose name it gives. */
// clang-format off
#define V(op, x, want) {op, x, nullptr, want, NOTHING, 0, 0, NO}
// x picks the output and y is the value to write. memo is a bit pattern rather than a number, so
// that -0.0 differs from 0.0 and neighbouring doubles can be told apart.
#define SAD(x, y, want, memo) {"sadstr", x, y, want, SAD_IS, 0, memo, NO}
// on is the state read back, not the number returned. In the row for relay 2 and 1.5 the value
// rounds to 2, the text is that of 2, and the relay is off because 1 is the value that switches it
// on.
#define SB(x, y, want, relay_no, on) {"sbstr", x, y, want, RELAY_IS, relay_no, on, NO}
// channel is the number that x must be read as once rounded: 1.5 goes with 2, -0.4 with 0.
#define NAME(op, x, want, channel) {op, x, nullptr, want, NOTHING, 0, 0, channel}
// clang-format on

/* Long texts: the reading stops at 255 characters, blanks included. */
const std::string T255 = std::string(254, '0') + "1"; /* 1.0 */
const std::string T256 = std::string(255, '0') + "1"; /* too long: 0.0 */
const std::string T300 = std::string(299, '0') + "1";
const std::string B255 = std::string(254, ' ') + "1"; /* 1.0 */
// Leading blanks are skipped in the reading but count towards the length: 254 of them before the 1
// still fit, 255 do not.
const std::string B256 = std::string(255, ' ') + "1";
const std::string V255 = std::string(251, '0') + "12.5"; /* 12.5 */
// 252 zeros and 12.5 make 256 characters. Cut after 255, the text would end in "12." and read as
// 12, so the expected 0.0 shows that a text too long is dropped as a whole. T256 cannot show this,
// since its first 255 characters are all zeros.
const std::string V256 = std::string(252, '0') + "12.5";

// The rows hold c_str pointers into the long strings above. Those have static storage, so the
// vector can be returned and walked without its texts going away.
std::vector<Case> value_cases(void)
{
    // Channel texts are read as real numbers, rounded to the nearest whole number with halves
    // going to the even one, and reduced to 32 bits: 2.5 gives 2, 3.5 gives 4, and 4294967299,
    // which is 2^32 + 3, gives 3. A text that is not a number from end to end counts as 0, so
    // 12abc means channel 0. Blanks and tabs may come first, but a trailing blank or a newline
    // spoils the text.
    return {
        /* input values, channel numbers read from text */
        V("eadstr", "3", V333),
        V("eadstr", "9", M777),
        V("eadstr", "-1", M777),
        V("eadstr", "3.49999", V333),
        V("eadstr", "3.5", M777),
        V("eadstr", "4294967299", V333),
        V("eadstr", "  3", V333),
        V("eadstr", "\t3", V333),
        V("eadstr", "+3", V333),
        V("eadstr", "3.", V333),
        V("eadstr", "0.3e1", V333),
        V("eadstr", "30E-1", V333),
        V("eadstr", ".3e+1", V333),
        V("eadstr", V333, M777),
        V("eadstr", "2147483648", M777),
        V("eadstr", "4294967295", M777),
        V("ebstr", "abc", ZERO),
        V("ebstr", "", ZERO),
        V("ebstr", " 1 ", ZERO),
        V("ebstr", nullptr, ZERO),
        V("ebstr", " 1", ONE),
        V("ebstr", "1,0", ZERO),
        V("ebstr", "1", ONE),
        V("ebstr", "2", N777),
        V("ebstr", "\t1", ONE),
        V("ebstr", "\n1", ZERO),
        V("ebstr", "1\n", ZERO),
        V("ebstr", "+1", ONE),
        V("ebstr", "- 1", ZERO),
        V("ebstr", "1e", ZERO),
        V("ebstr", "1e+", ZERO),
        V("ebstr", "1E0", ONE),
        V("ebstr", "1e5.5", ZERO),
        V("ebstr", "$1", ZERO),
        V("ebstr", "0x1", ZERO),
        V("ebstr", "1.", ONE),
        V("ebstr", ".1e1", ONE),
        V("ebstr", ".", ZERO),
        V("ebstr", "0.5", ZERO),
        V("ebstr", "1.5", N777),
        V("ebstr", "4294967297", ONE),
        V("ebstr", "-0", ZERO),
        V("ebstr", "1.0000000000000000000001", ONE),
        V("ebstr", "12abc", ZERO) /* not 12, which is no channel */,
        V("ebstr", "1 1", ZERO),
        V("ebstr", T255.c_str(), ONE),
        V("ebstr", T256.c_str(), ZERO),
        V("ebstr", T300.c_str(), ZERO),
        V("ebstr", B255.c_str(), ONE),
        V("ebstr", B256.c_str(), ZERO),
        /* the double output: the value read from text, written back as text */
        SAD("0", "12.5", " 1.25000000000000E+001", D(12.5)),
        SAD("1", "7", M777, D(12.5)),
        SAD("0", nullptr, ZERO, D(0.0)),
        SAD(nullptr, "3", " 3.00000000000000E+000", D(3.0)),
        SAD(nullptr, nullptr, ZERO, D(0.0)),
        SAD("0", "-0", "-0.00000000000000E+000", NEG0),
        SAD("abc", "-.5", "-5.00000000000000E-001", D(-0.5)),
        SAD("0", "12.5 ", ZERO, D(0.0)),
        SAD("0.4", "333.33", V333, D(333.33)),
        SAD("0", "-7.77000000000000E+002", M777, D(-777.0)),
        SAD("0", V333, V333, D(333.33)),
        SAD("0", "1.5E+3", " 1.50000000000000E+003", D(1500.0)),
        SAD("0", "00012", " 1.20000000000000E+001", D(12.0)),
        SAD("0", "0.1", " 1.00000000000000E-001", D(0.1)),
        SAD("0", "0.00001", " 1.00000000000000E-005", D(0.00001)),
        SAD("0", "619198.79704623", " 6.19198797046230E+005", 0x4122E57D98167186ull),
        SAD("0", "1e-400", ZERO, D(0.0)),
        SAD("0", "-1e-400", "-0.00000000000000E+000", NEG0),
        SAD("0", "2.5e-324", " 4.94065645841247E-324", 1),
        SAD("0", "1.7976931348623157e308", " 1.79769313486232E+308", 0x7FEFFFFFFFFFFFFFull),
        SAD("0", "1.5e300", " 1.50000000000000E+300", D(1.5e300)),
        SAD("0", "1.9999999999999998", "  2.0000000000000E+000", 0x3FFFFFFFFFFFFFFFull),
        SAD("0", "-1.9999999999999998", " -2.0000000000000E+000", 0xBFFFFFFFFFFFFFFFull),
        SAD("0", "99999999999999.97", " 1.000000000000000E+014", 0x42D6BCC41E8FFFFEull),
        SAD("0", "123456789012344.5", " 1.23456789012345E+014", D(123456789012344.5)),
        SAD("0", "0.12345678901234529", " 1.23456789012346E-001", 0x3FBF9ADD3746F643ull),
        SAD("0", "Nan", ZERO, D(0.0)),
        SAD("0", V255.c_str(), " 1.25000000000000E+001", D(12.5)),
        SAD("0", V256.c_str(), ZERO, D(0.0)),
        SAD(T255.c_str(), "5", M777, D(0.0)),
        SAD(T256.c_str(), "5", " 5.00000000000000E+000", D(5.0)),
        SAD("4294967296", "2.5", " 2.50000000000000E+000", D(2.5)),
        /* relays */
        SB("1", "1", ONE, 1, 1),
        SB("1", "oui", ZERO, 1, 0),
        SB("1", "1", ONE, 1, 1),
        SB("1", nullptr, ZERO, 1, 0),
        SB(nullptr, "1", ONE, 0, 1),
        SB(nullptr, nullptr, ZERO, 0, 0),
        SB("2", "0.6", ONE, 2, 1),
        SB("2", "1.5", " 2.00000000000000E+000", 2, 0),
        SB("3.4", "1", ONE, 3, 1),
        SB("3", "4294967295", "-1.00000000000000E+000", 3, 0),
        SB("3", "4294967297", ONE, 3, 1),
        SB("3", "1 ", ZERO, 3, 0),
        SB("4", "1", N777, 3, 0),
        SB("-1", "1", N777, 0, 0),
        SB("2", T255.c_str(), ONE, 2, 1),
        SB("2", T256.c_str(), ZERO, 2, 0),
        /* names: the name operation's own text */
        NAME("neadstr", "2", "date (fraction de jour)", 2),
        NAME("neadstr", "0", "seconde dans min", 0),
        NAME("neadstr", "1", "seconde dans jour", 1),
        NAME("neadstr", "3", "nombre 333.33", 3),
        NAME("neadstr", "4", "", 4),
        NAME("neadstr", "1.5", "date (fraction de jour)", 2),
        NAME("neadstr", "-0.4", "seconde dans min", 0),
        NAME("neadstr", "abc", "seconde dans min", 0),
        NAME("neadstr", nullptr, "seconde dans min", 0),
        NAME("nsadstr", "0", "SA fictive", 0),
        NAME("nsadstr", "0.6", "", 1),
        NAME("nsadstr", "-0", "SA fictive", 0),
        NAME("nsadstr", nullptr, "SA fictive", 0),
        NAME("nsadstr", "1", "", 1),
        NAME("nebstr", "7", "", 7),
        NAME("nebstr", "1", "EB fictive 1", 1),
        NAME("nebstr", "0.5", "EB fictive 0", 0),
        NAME("nebstr", "1.5", "", 2),
        NAME("nebstr", "1e0", "EB fictive 1", 1),
        NAME("nebstr", T255.c_str(), "EB fictive 1", 1),
        NAME("nebstr", T256.c_str(), "EB fictive 0", 0),
        NAME("nsbstr", "3.4", "relais D", 3),
        NAME("nsbstr", "2.5", "relais C", 2),
        NAME("nsbstr", "0", "relais A", 0),
        NAME("nsbstr", "1", "relais B", 1),
        NAME("nsbstr", "4", "", 4),
        NAME("nsbstr", "-1", "", -1),
        NAME("nsbstr", nullptr, "relais A", 0),
    };
}

/* The core name operation behind a name text entry: "neadstr" is "nead". */
std::string core_of(const char *op) { return std::string(op, strlen(op) - 3); }

/* What the output memory holds after a call described by what: the double
   output's bits, or relay relay_no's state. */
void check_after(const char *what, After after, int32_t relay_no, uint64_t memo)
{
    // The outputs are read through stdcall names whichever name did the writing, so a write made
    // in one convention is seen from another. NOTHING matches neither branch.
    if (after == SAD_IS) {
        uint8_t st0[10], want[10];
        uint64_t b = memo_sad_bits(st0);
        // The expected double is widened to its 80-bit form and the ten bytes are compared whole.
        // A register holding more precision than a double would differ here even if it narrowed to
        // the same b, which serves only for the message.
        extended_of_double(memo, want);
        CHECK(!memcmp(st0, want, 10),
              "after %s, rsad(0) is 0x%016llX (%.17g), expected 0x%016llX (%.17g)", what,
              (unsigned long long)b, dval(b), (unsigned long long)memo, dval(memo));
    } else if (after == RELAY_IS) {
        int32_t r = relay(relay_no);
        CHECK(r == (int32_t)memo, "after %s, rsb(%d) is %d, expected %d", what, relay_no, r,
              (int)memo);
    }
}

// Checks the text, then the pointer for names, then the output, before the next name is called.
// The output has to be read inside the loop, or the write of a later name would cover up what an
// earlier one did.
void run_case(const Case &c)
{
    OpEntry en[8];
    int n = entries_checked(dll, c.op, en, 8);
    for (int i = 0; i < n; ++i) {
        g_context = en[i].label;
        // Both slots are filled for one-argument operations too, with a null y; the signature
        // passed along with them describes the call.
        const uint64_t argv[2] = {T(c.x), T(c.y)};
        char args[160], call[200];
        snprintf(call, sizeof call, "%s(%s)", en[i].label,
                 args_text(*en[i].e, argv, args, sizeof args));
        const char *got = text_of(invoke(en[i].fn, *en[i].e, argv));
        CHECK(got && !strcmp(got, c.want), "%s gave %s, expected %s", call, quoted(got).c_str(),
              quoted(c.want).c_str());
        if (c.name_of != NO) {
            const uint64_t ch[1] = {I(c.name_of)};
            const char *core = text_of(call_named(dll, core_of(c.op).c_str(), ch));
            // The address must match, not just the characters: a name text entry passes on the
            // pointer of its core operation, so neadstr of "1.5" and nead of 2 return one and the
            // same string.
            CHECK(got == core, "%s gave %p, expected the pointer %p of %s(%d)", call,
                  (const void *)got, (const void *)core, core_of(c.op).c_str(), c.name_of);
        }
        check_after(call, c.after, c.relay_no, c.memo);
    }
    g_context = "";
}

/* ------------------------------------------------------------------ */
/* Clock channels as text. */

void clock_texts(void)
{
    // clang-format off
    struct { const char *x; Clock clock; } cases[] = {
        {"0", SEC}, {"1", DAYSEC}, {"2", DATETIME}, {"2.5", DATETIME}, {"1.5", DATETIME},
        {"4294967298", DATETIME}, {"-0.5", SEC}, {"4294967297", DAYSEC}, {"abc", SEC}, {nullptr, SEC}, {"", SEC},
    };
    // clang-format on
    for (const auto &c : cases) {
        OpEntry en[8];
        int n = entries_of(dll, "eadstr", en, 8);
        for (int i = 0; i < n; ++i) {
            g_context = en[i].label;
            // A name without an address is passed over here, since this loop is about the values
            // of the names that can be called.
            if (!en[i].fn)
                continue;
            const uint64_t argv[1] = {T(c.x)};
            SYSTEMTIME t0, t1;
            // The clock is read on both sides of the call, so the reading made by the library
            // falls between t0 and t1.
            GetLocalTime(&t0);
            const char *got = text_of(invoke(en[i].fn, *en[i].e, argv));
            GetLocalTime(&t1);
            char expected[160];
            clock_expected(c.clock, t0, t1, expected, sizeof expected);
            int64_t ms0 = reading_ms(t0), ms1 = reading_ms(t1);
            if (c.clock != DATETIME) {
                char a[32], b[32];
                whole_number_text((int32_t)dval(clock_value(c.clock, ms0)), a);
                whole_number_text((int32_t)dval(clock_value(c.clock, ms1)), b);
                // Either text will do, because the second can change during the call. A range
                // would fail at the turn of the minute, when the seconds go from 59 to 0 and the
                // lower bound lies above the upper.
                CHECK(got && (!strcmp(got, a) || !strcmp(got, b)), "%s(%s) gave %s, expected %s",
                      en[i].label, quoted(c.x).c_str(), quoted(got).c_str(), expected);
                continue;
            }
            /* the date and time, to within a second of the clock */
            double lo = dval(clock_value(DATETIME, ms0)) - 1.0 / 86400;
            // Date-time values count days, so one second is 1/86400. Both bounds are widened by
            // that much.
            double hi = dval(clock_value(DATETIME, ms1)) + 1.0 / 86400;
            double v;
            CHECK(date_text_value(got, &v),
                  "%s(%s) gave %s, expected a date-time value's number text", en[i].label,
                  quoted(c.x).c_str(), quoted(got).c_str());
            // The check above is on the form of the text, this one on its value. A null text
            // becomes 0, which lies far below lo and fails the range check without reaching
            // strtod.
            v = got ? strtod(got, nullptr) : 0;
            CHECK(v >= lo && v <= hi, "%s(%s) gave %s, expected to within a second %s", en[i].label,
                  quoted(c.x).c_str(), quoted(got).c_str(), expected);
            /* and read by the library's own rule */
            std::string copy = got ? got : "(null)";
            // The text goes back in from a copy, so the argument does not depend on the library's
            // buffers. A null result becomes "(null)", which is not a number: the library then
            // stores 0.0 and the range check below fails.
            const uint64_t w[2] = {T("0"), T(copy.c_str())};
            call_named(dll, "stdsadstr", w);
            uint8_t st0[10];
            double back = dval(memo_sad_bits(st0));
            CHECK(back >= lo && back <= hi,
                  "%s(%s) gave %s, which stdsadstr reads as %.17g, expected to within a "
                  "second %s",
                  en[i].label, quoted(c.x).c_str(), quoted(got).c_str(), back, expected);
        }
    }
    g_context = "";
}

/* ------------------------------------------------------------------ */
/* Value texts stay where they are until their entry point is called
   again: each entry point has its own. */

void buffers(void)
{
    // clang-format off
    struct { const char *name; const char *x, *y, *want; } calls[] = {
        {"stdeadstr", "3", 0, V333}, {"_ceadstr", "9", 0, M777},
        {"stdebstr", "1", 0, ONE}, {"_cebstr", "2", 0, N777},
        {"stdsadstr", "0", "12.5", " 1.25000000000000E+001"}, {"_csadstr", "0", "-0.25", "-2.50000000000000E-001"},
        {"stdsbstr", "1", "1", ONE}, {"_csbstr", "2", "5", " 5.00000000000000E+000"},
    };
    // clang-format on
    const char *texts[8];
    // k walks texts in step with calls, here and in the loop further down, so texts must have as
    // many places as calls has rows.
    int k = 0;
    for (const auto &c : calls) {
        const uint64_t a[2] = {T(c.x), T(c.y)};
        // Only the pointer is kept. A copy of the text would defeat the test, which asks whether
        // the library's buffer still holds it later.
        texts[k++] = text_of(call_named(dll, c.name, a));
    }
    /* other calls in between: names, and the integer and double views */
    const uint64_t two[1] = {T("2")}, zero[1] = {I(0)}, z2[2] = {I(0), D(0.5)};
    // None of these five entry points is in the list above, so none may disturb the eight texts,
    // not even _csad, which writes 0.5 to the same output that stdsadstr and _csadstr wrote.
    call_named(dll, "stdneadstr", two);
    call_named(dll, "_cnsbstr", two);
    call_named(dll, "stdead", zero);
    call_named(dll, "_csad", z2);
    call_named(dll, "stdtitre", zero);
    k = 0;
    for (const auto &c : calls) {
        const char *t = texts[k++];
        const uint64_t a[2] = {T(c.x), T(c.y)};
        char args[160];
        CHECK(t && !strcmp(t, c.want),
              "the text of %s(%s) became %s after calls of other entry points, expected %s", c.name,
              args_text(*signature_of(c.name), a, args, sizeof args), quoted(t).c_str(),
              quoted(c.want).c_str());
    }
    // Compares each of the 28 pairs once. A std name and its _c twin count as two entry points, so
    // stdebstr and _cebstr must differ as well.
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            CHECK(texts[i] != texts[j], "%s and %s both return the buffer %p, expected one each",
                  calls[i].name, calls[j].name, (const void *)texts[i]);
    /* the decorated alias is the same entry point as its _c name */
    const char *const ALIAS = "P$FANTOMIO_CEADSTR$PCHAR$$PCHAR";
    // This call overwrites the buffer of _ceadstr, texts[1], so it has to follow the loop that
    // checks the old texts. The earlier call asked for channel 9 and this one asks for 3, which
    // changes the text from -777 to 333.33, so a leftover answer would not pass.
    const uint64_t three[1] = {T("3")};
    const void *fn = (const void *)GetProcAddress(dll, ALIAS);
    CHECK(fn != nullptr, "%s not found", ALIAS);
    const char *alias = fn ? text_of(invoke(fn, *signature_of(ALIAS), three)) : nullptr;
    CHECK(alias == texts[1], "%s(\"3\") answers in the buffer %p, expected %p, that of _ceadstr",
          ALIAS, (const void *)alias, (const void *)texts[1]);
    CHECK(alias && !strcmp(alias, V333), "%s(\"3\") gave %s, expected %s", ALIAS,
          quoted(alias).c_str(), quoted(V333).c_str());
}

/* ------------------------------------------------------------------ */
/* No byte past the 256th is read: texts without a terminator that end
   where readable memory ends. */

/* A text of n characters that ends where the page ends, not terminated. */
const char *unterminated(const GuardPage &g, size_t n)
{
    // n must be from 1 to g.size: with 0 the length n - 1 would wrap round, and with more the text
    // would start before the page. The last character lands on the last readable byte, so reading
    // one further leaves the page.
    char *t = (char *)g.page + g.size - n;
    memset(t, '0', n - 1);
    t[n - 1] = '1';
    return t;
}

// For each text and each entry point, the outputs are set to known values, the guard is armed, the
// call is made and the reads past the end are collected. Only then are the text and the outputs
// checked.
void guard_page(void)
{
    GuardPage g;
    CHECK(guard_page_open(&g), "VirtualAlloc failed: %lu", GetLastError());
    if (!g.page)
        return;

    /* Texts of 256 characters or more read as 0.0; a text of 255 that
       ends with its terminator on the last readable byte reads as 1.0. */
    // clang-format off
    struct { size_t len; bool terminated; const char *zero_text, *name; } texts[] = {
        {256, false, ZERO, "EB fictive 0"}, {300, false, ZERO, "EB fictive 0"},
        {g.size, false, ZERO, "EB fictive 0"}, {256, true, ONE, "EB fictive 1"},
    };
    // clang-format on
    for (const auto &t : texts) {
        const char *x;
        if (t.terminated) {
            x = unterminated(g, t.len); /* 255 characters and the zero, at the end */
            // Moving the last 255 characters down by one drops the first zero: 254 zeros and the 1
            // remain, and the freed last byte takes the terminator. Source and target overlap,
            // hence memmove.
            memmove((char *)x, x + 1, t.len - 1);
            ((char *)x)[t.len - 1] = 0;
        } else {
            x = unterminated(g, t.len);
        }
        char what[64];
        // The messages describe the text by its length. Printing it with %s would itself run past
        // the page when there is no terminator.
        snprintf(what, sizeof what, "a text of %u characters%s at the end of readable memory",
                 (unsigned)(t.terminated ? t.len - 1 : t.len),
                 t.terminated ? " and its terminator" : "");

        /* The entry point, the argument that is the text, the other
           argument, the text it must give and the output afterwards. */
        // clang-format off
        struct { const char *name; int at; const char *other, *want; After after; int relay_no; uint64_t memo; } calls[] = {
// clang-format off
#define GIVES(name, want) {name, 0, nullptr, want, NOTHING, 0, 0}
#define SAD_AT(name, at, other, want, memo) {name, at, other, want, SAD_IS, 0, memo}
#define SB_AT(name, at, other, want, relay_no, on) {name, at, other, want, RELAY_IS, relay_no, on}
            // clang-format on
            GIVES("stdebstr", t.zero_text),
            GIVES("_cebstr", t.zero_text),
            GIVES("stdnebstr", t.name),
            GIVES("_cnebstr", t.name),
            SAD_AT("stdsadstr", 1, "0", t.terminated ? ONE : ZERO, D(t.terminated ? 1.0 : 0.0)),
            SAD_AT("_csadstr", 1, "0", t.terminated ? ONE : ZERO, D(t.terminated ? 1.0 : 0.0)),
            SAD_AT("stdsadstr", 0, "5", t.terminated ? M777 : " 5.00000000000000E+000",
                   D(t.terminated ? 99.0 : 5.0)),
            SB_AT("stdsbstr", 1, "2", t.terminated ? ONE : ZERO, 2, t.terminated ? 1u : 0u),
            SB_AT("_csbstr", 0, "1", ONE, t.terminated ? 1 : 0, 1),
            GIVES("stdneadstr", t.terminated ? "seconde dans jour" : "seconde dans min"),
            GIVES("_cnsadstr", t.terminated ? "" : "SA fictive"),
            GIVES("stdnsbstr", t.terminated ? "relais B" : "relais A"),
#undef GIVES
#undef SAD_AT
#undef SB_AT
        };
        // clang-format on
        for (const auto &c : calls) {
            g_context = c.name;
            /* put the written output somewhere else first */
            const uint64_t reset[2] = {T("0"), T("99")}, off[2] = {T("2"), T("7")};
            call_named(dll, "stdsadstr", reset);
            call_named(dll, "stdsbstr", off);
            // _csbstr gets the text as its relay number and switches on relay 1 or relay 0,
            // depending on whether the text is read. Both start off, so an on state seen
            // afterwards comes from the call under test.
            const uint64_t off1[2] = {T("1"), T("0")}, off0[2] = {T("0"), T("0")};
            call_named(dll, "stdsbstr", off1);
            call_named(dll, "stdsbstr", off0);

            uint64_t argv[2] = {0, 0};
            // at is 0 or 1, so 1 - at is the remaining slot. Without another argument that slot
            // keeps its 0.
            argv[c.at] = T(x);
            if (c.other)
                argv[1 - c.at] = T(c.other);
            // The guard is armed after the resets, right before the call, so that what is counted
            // belongs to this entry point.
            guard_page_arm(&g);
            const char *got = text_of(call_named(dll, c.name, argv));
            uintptr_t off_at;
            LONG reads = guard_page_reads(&off_at);
            guard_page_arm(&g);
            char call[160];
            snprintf(call, sizeof call, "%s with %s as argument %d", c.name, what, c.at + 1);
            CHECK(reads == 0, "%s read byte %u past the end of the text, expected none", call,
                  (unsigned)off_at);
            CHECK(got && !strcmp(got, c.want), "%s gave %s, expected %s", call, quoted(got).c_str(),
                  quoted(c.want).c_str());
            check_after(call, c.after, c.relay_no, c.memo);
        }
    }
    g_context = "";
    guard_page_close(&g);
}

}   // namespace

void test_texts(void)
{
    dll = load_fantomio();
    // The loop keeps the returned vector alive until its last row has run.
    for (const Case &c : value_cases())
        run_case(c);
    clock_texts();
    buffers();
    guard_page();
    // The texts and names returned by the calls belong to the library, so no pointer to them may
    // be used after this.
    FreeLibrary(dll);
}
