/*
 * The sweep of texts and conversions, part of bench.cpp (included after
 * its helpers: measurements, targets, host states).  Every class of input
 * that a host sends, each under every host state:
 *
 *   - texts to numbers of 1 to 32, 64, 128 and 250 digits, in three
 *     forms: the point after the first digit ("3.14159", as %.15g writes
 *     them), the point after a random digit or none, and the first form
 *     with an exponent of -99 to 99; NOMBREDECHAINE against from_chars;
 *   - the device's own form at every decimal exponent from -324 to 308:
 *     CHAINEDENOMBRE against to_chars, and its texts back to numbers
 *     against from_chars (which reads them without their leading blanks);
 *   - texts whose value is subnormal, near the largest double, beyond the
 *     range (above it, and below half the least subnormal), and the rare
 *     forms: the device's texts of NaN and the infinities (from_chars
 *     reads "nan" and "inf" for them) and signed texts;
 *   - every text entry point on texts of those lengths and classes, the
 *     argument that is read as a number varied (a channel, or the value
 *     written), against its peer pipeline on the same texts: from_chars
 *     of each argument, the empty call of the same shape, and to_chars of
 *     the value written (and GetLocalTime where the channel reads the
 *     clock).
 *
 * Each class is a group of targets: bench/results.json has a record per
 * class and host state, the tables the worst class of each group.  The
 * batches of the 633 exponents are shorter than the rest's (about 0.25 ms),
 * so that the sweep runs in five minutes or so.  (Shorter batches, each
 * under another host state, also make the x87 work under 0x027F look
 * dearer: a load of the control word costs more for a millisecond or so
 * after the host's word changes, 120 ns against 50 for some entry points
 * with 0.2 ms batches.)  The
 * environment variable FANTOMIO_BENCH_SWEEP names the parts to take
 * ("texts", "entries", "exponents", separated by anything; all when unset),
 * and FANTOMIO_BENCH_ENTRIES the entry points of "entries" (their names,
 * separated by commas; all when unset).
 */
#ifndef FANTOMIO_BENCH_SWEEP_TEXTS_H
#define FANTOMIO_BENCH_SWEEP_TEXTS_H

#include <stdarg.h>

namespace sweep {

enum { N = 256 }; /* inputs per class, used in turn */
enum { EXP_LO = -324, EXP_HI = 308, EXPS = EXP_HI - EXP_LO + 1 };

/* A class of texts: each as NOMBREDECHAINE and the entry points get it,
   and where from_chars reads it (fc, possibly another text of the same
   number). */
struct TextClass {
    char text[N][TEXT_ROOM];
    size_t len[N];
    char fc[N][TEXT_ROOM];
    size_t fc_len[N];
    /* As from_chars reads it: the text without its leading blanks. */
    void index(void)
    {
        for (int i = 0; i < N; i++) {
            len[i] = strlen(text[i]);
            const char *t = text[i] + strspn(text[i], " ");
            snprintf(fc[i], sizeof fc[i], "%s", t);
            fc_len[i] = strlen(fc[i]);
        }
    }
};

static char random_digit(bool first)
{
    return (char)(first ? '1' + next_random() % 9 : '0' + next_random() % 10);
}

/* n digits with the point after the first ("3.14159"; "7." for one). */
static void point_first(char *out, int n)
{
    char *p = out;
    for (int i = 0; i < n; i++) {
        *p++ = random_digit(i == 0);
        if (i == 0)
            *p++ = '.';
    }
    *p = 0;
}

/* The same with an exponent of -99 to 99. */
static void with_exponent(char *out, int n)
{
    point_first(out, n);
    int e = (int)(next_random() % 199) - 99;
    snprintf(out + strlen(out), 8, "E%+d", e);
}

static double random_with_exponent(int e)
{
    /* m x 10^e, 1 <= m < 10, finite; at -324 the two doubles there are. */
    if (e == EXP_LO)
        return value(next_random() & 1 ? 1 : 2);
    for (;;) {
        double m = 1 + 9 * (double)(next_random() >> 11) * 0x1p-53;
        double x = m * pow(10.0, e);
        if (e < -300)
            x = m * 1e-300 * pow(10.0, e + 300);
        char t[32];
        snprintf(t, sizeof t, "%.3e", x);
        if (isfinite(x) && x != 0 && atoi(strchr(t, 'e') + 1) == e)
            return next_random() & 1 ? -x : x;
    }
}

static const char *const FORMS[] = {"point after the first digit", "point anywhere",
                                    "with an exponent"};
static const int LENGTHS[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11, 12,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22,  23, 24,
                              25, 26, 27, 28, 29, 30, 31, 32, 64, 128, 250};
enum { NLEN = sizeof LENGTHS / sizeof LENGTHS[0] };

/* Group names must outlive the run: one string per group. */
static const char *name_of(const char *f, ...) __attribute__((format(printf, 1, 2)));
static const char *name_of(const char *f, ...)
{
    char *s = new char[96];
    va_list ap;
    va_start(ap, f);
    vsnprintf(s, 96, f, ap);
    va_end(ap);
    return s;
}

/* NOMBREDECHAINE and from_chars over a class. */
static void reader_rows(const TextClass *t, const char *what, double limit)
{
    static uint64_t (*volatile from_text)(const char *, size_t) = NOMBREDECHAINE;
    char a[64], b[64];
    snprintf(a, sizeof a, "NOMBREDECHAINE, %s", what);
    snprintf(b, sizeof b, "from_chars, %s", what);
    int m = figure(a, [=](long n) {
        auto f = from_text;
        for (long i = 0; i < n; i++) {
            int k = i & (N - 1);
            sink_d = value(f(t->text[k], t->len[k]));
        }
    });
    int base = baseline(b, [=](long n) {
        for (long i = 0; i < n; i++) {
            int k = i & (N - 1);
            double d = 0;
            std::from_chars(t->fc[k], t->fc[k] + t->fc_len[k], d);
            sink_d = d;
        }
    });
    row(a, m, b, {base}, limit);
}

/* A text entry point over a class: the argument read as a number is x
   (one-argument entries) or y (two-argument ones, x fixed). */
/* What the writes of the bench's own table leave in the output memory. */
static const char *const HELD_ANALOG = " 3.33330000000000E+002", *const HELD_RELAY = "1";

struct EntryCase {
    const char *name;
    char shape; /* v: a value of one text, n: a name, w: a write of two */
    const char *fixed_x;
};

static void entry_rows(HMODULE dll, HMODULE emp, const EntryCase &e, const TextClass *t,
                       const char *what)
{
    bool std_ = e.name[0] == 's';
    char a[64], b[72];
    snprintf(a, sizeof a, "%s, %s", e.name, what);
    snprintf(b, sizeof b, "  peer of %s", a);
    static char out[64];
    /* The value each input makes the entry point write, for the peer's
       to_chars. */
    double *v = new double[N];
    if (e.shape == 'w') {
        TttStd fs = proc<TttStd>(dll, e.name);
        if (!fs)
            return;
        TttCdc fc = proc<TttCdc>(dll, e.name); /* not a cast of fs: see below */
        const char *x = e.fixed_x, *x1 = x + strlen(x);
        /* Each batch leaves the output as the rest of the bench has it
           (the read-backs' figures depend on the value held). */
        const char *held = strstr(e.name, "sad") ? HELD_ANALOG : HELD_RELAY;
        for (int k = 0; k < N; k++)
            v[k] = value(NOMBREDUTEXTE(std_ ? fs(x, t->text[k]) : fc(x, t->text[k])));
        sink_p = std_ ? fs(x, held) : fc(x, held);
        int m = std_ ? figure(a,
                              [=](long n) {
                                  for (long i = 0; i < n; i++)
                                      sink_p = fs(x, t->text[i & (N - 1)]);
                                  fs(x, held);
                              })
                     : figure(a, [=](long n) {
                           for (long i = 0; i < n; i++)
                               sink_p = fc(x, t->text[i & (N - 1)]);
                           fc(x, held);
                       });
        TttStd es = proc<TttStd>(emp, "e_t_tt_std");
        TttCdc ec = proc<TttCdc>(emp, "e_t_tt_cdc");
        int peer = baseline(b, [=](long n) {
            for (long i = 0; i < n; i++) {
                int k = i & (N - 1);
                double p = 0, q = 0;
                std::from_chars(x, x1, p);
                std::from_chars(t->fc[k], t->fc[k] + t->fc_len[k], q);
                sink_d = p + q;
                sink_p = std_ ? es(x, t->text[k]) : ec(x, t->text[k]);
                sink_p =
                    std::to_chars(out, out + sizeof out, v[k], std::chars_format::scientific, 14)
                        .ptr;
            }
        });
        row(a, m, "its peer pipeline", {peer}, 0.8);
    } else {
        TtStd fs = proc<TtStd>(dll, e.name);
        if (!fs)
            return;
        /* A cast of fs would let the compiler merge the calls through fs
           and fc, conventions and all. */
        TtCdc fc = proc<TtCdc>(dll, e.name);
        bool value_result = e.shape == 'v';
        for (int k = 0; k < N; k++)
            v[k] = value_result ? value(NOMBREDUTEXTE(std_ ? fs(t->text[k]) : fc(t->text[k]))) : 0;
        /* Analog inputs 0 to 2 read the clock: their peer reads it too. */
        bool *clock = new bool[N];
        LocalTime local_time = proc<LocalTime>(GetModuleHandleA("kernel32.dll"), "GetLocalTime");
        for (int k = 0; k < N; k++) {
            int32_t ch = values::channel_of(NOMBREDUTEXTE(t->text[k]));
            clock[k] = value_result && strstr(e.name, "eadstr") && ch >= 0 && ch <= 2;
        }
        int m = std_ ? figure(a,
                              [=](long n) {
                                  for (long i = 0; i < n; i++)
                                      sink_p = fs(t->text[i & (N - 1)]);
                              })
                     : figure(a, [=](long n) {
                           for (long i = 0; i < n; i++)
                               sink_p = fc(t->text[i & (N - 1)]);
                       });
        TtStd es = proc<TtStd>(emp, "e_t_t_std");
        TtCdc ec = proc<TtCdc>(emp, "e_t_t_cdc");
        int peer = baseline(b, [=](long n) {
            for (long i = 0; i < n; i++) {
                int k = i & (N - 1);
                double p = 0;
                std::from_chars(t->fc[k], t->fc[k] + t->fc_len[k], p);
                sink_d = p;
                sink_p = std_ ? es(t->text[k]) : ec(t->text[k]);
                if (clock[k]) {
                    SYSTEMTIME st;
                    local_time(&st);
                    sink_i = st.wMilliseconds;
                }
                if (value_result)
                    sink_p = std::to_chars(out, out + sizeof out, v[k],
                                           std::chars_format::scientific, 14)
                                 .ptr;
            }
        });
        row(a, m, "its peer pipeline", {peer}, 0.8);
    }
}

// clang-format off
static const EntryCase ENTRIES[] = {
    {"stdeadstr", 'v', nullptr},  {"_ceadstr", 'v', nullptr},
    {"stdneadstr", 'n', nullptr}, {"_cneadstr", 'n', nullptr},
    {"stdsadstr", 'w', "0"},      {"_csadstr", 'w', "0"},
    {"stdnsadstr", 'n', nullptr}, {"_cnsadstr", 'n', nullptr},
    {"stdebstr", 'v', nullptr},   {"_cebstr", 'v', nullptr},
    {"stdnebstr", 'n', nullptr},  {"_cnebstr", 'n', nullptr},
    {"stdsbstr", 'w', "2"},       {"_csbstr", 'w', "2"},
    {"stdnsbstr", 'n', nullptr},  {"_cnsbstr", 'n', nullptr},
};
// clang-format on
enum { NENTRIES = sizeof ENTRIES / sizeof ENTRIES[0] };

/* The longest text of a class. */
static size_t longest(const TextClass *t)
{
    size_t l = 0;
    for (int k = 0; k < N; k++)
        l = std::max(l, t->len[k]);
    return l;
}

}   // namespace sweep

static void sweep_texts(HMODULE dll, HMODULE emp)
{
    using namespace sweep;
    const char *parts = getenv("FANTOMIO_BENCH_SWEEP");
    auto taken = [&](const char *part) { return !parts || strstr(parts, part); };
    const char *saved_group = group;
    double saved_batch = batch_ns;
    batch_ns = 1e6;

    /* ---- Texts of every length, in three forms -------------------------- */
    static TextClass *forms[3][NLEN];
    section = "sweep: texts to numbers by length and form";
    for (int f = 0; f < 3; f++) {
        group = name_of("NOMBREDECHAINE, 1-250 digits, %s", FORMS[f]);
        for (int l = 0; l < NLEN; l++) {
            TextClass *t = forms[f][l] = new TextClass;
            for (int k = 0; k < N; k++) {
                if (f == 0)
                    point_first(t->text[k], LENGTHS[l]);
                else if (f == 1)
                    digit_text(t->text[k], LENGTHS[l]);
                else
                    with_exponent(t->text[k], LENGTHS[l]);
            }
            t->index();
            char what[48];
            snprintf(what, sizeof what, "%d digits, %s", LENGTHS[l], FORMS[f]);
            if (taken("texts"))
                reader_rows(t, what, 0.9);
        }
    }

    /* ---- Texts near and beyond the ends of the range, rare forms -------- */
    static TextClass *ends[7];
    static const char *const ENDS[] = {"subnormal values",
                                       "values near the largest double",
                                       "values above the range",
                                       "values below half the least subnormal",
                                       "the device's NaN and infinity texts",
                                       "signed texts",
                                       "the device's texts of subnormals"};
    for (int c = 0; c < 7; c++) {
        TextClass *t = ends[c] = new TextClass;
        for (int k = 0; k < N; k++) {
            char *o = t->text[k];
            char m[24];
            point_first(m, 2 + (int)(next_random() % 15));
            switch (c) {
            case 0: snprintf(o, TEXT_ROOM, "%se-%d", m, 309 + (int)(next_random() % 15)); break;
            case 1:
                snprintf(o, TEXT_ROOM, "1.%c%se+308", (char)('0' + next_random() % 8), m + 2);
                break;
            case 2: snprintf(o, TEXT_ROOM, "%se+%d", m, 309 + (int)(next_random() % 200)); break;
            case 3: snprintf(o, TEXT_ROOM, "-%se-%d", m, 325 + (int)(next_random() % 200)); break;
            case 4: {
                static const char *const W[] = {"Nan", "+Inf", "-Inf"};
                const char *w = W[next_random() % 3];
                snprintf(o, TEXT_ROOM, "%*s", 22, w);
                break;
            }
            case 5: {
                static const char *const S[] = {"+", "-", " -", " +", "\t-"};
                snprintf(o, TEXT_ROOM, "%s%s", S[next_random() % 5], m);
                break;
            }
            default: {
                char tmp[CHAINE_MAX];
                CHAINEDENOMBRE(bits(random_with_exponent(-309 - (int)(next_random() % 15))), tmp);
                snprintf(o, TEXT_ROOM, "%s", tmp);
            }
            }
        }
        t->index();
        if (c == 4) /* from_chars reads "nan" and "inf" */
            for (int k = 0; k < N; k++) {
                const char *w = strchr(t->text[k], 'N')   ? "nan"
                                : strchr(t->text[k], '-') ? "-inf"
                                                          : "inf";
                snprintf(t->fc[k], sizeof t->fc[k], "%s", w);
                t->fc_len[k] = strlen(w);
            }
        if (c == 5) /* from_chars takes no blank, tab or plus sign */
            for (int k = 0; k < N; k++) {
                const char *s = t->text[k] + strspn(t->text[k], " \t+");
                snprintf(t->fc[k], sizeof t->fc[k], "%s", s);
                t->fc_len[k] = strlen(s);
            }
        group = name_of("NOMBREDECHAINE, %s", ENDS[c]);
        if (taken("texts"))
            reader_rows(t, ENDS[c], 0.9);
    }

    /* ---- Every text entry point on those texts ---------------------------- */
    /* Targets: 0.8 of the peer pipeline for texts of up to 32 characters,
       1.0 up to 255. */
    section = "sweep: text entry points by their texts";
    static const int ENTRY_LENGTHS[] = {1, 2, 4, 8, 15, 19, 31, 64, 128, 250};
    const char *entries = getenv("FANTOMIO_BENCH_ENTRIES");
    for (const EntryCase &e : ENTRIES) {
        if (!taken("entries"))
            break;
        if (entries) {
            char name[32];
            snprintf(name, sizeof name, ",%s,", e.name);
            std::string list = std::string(",") + entries + ",";
            if (!strstr(list.c_str(), name))
                continue;
        }
        const char *shorter = name_of("%s, texts of up to 32 characters", e.name);
        const char *longer = name_of("%s, texts of 33 to 255 characters", e.name);
        auto add = [&](const TextClass *t, const char *what) {
            bool short_ = longest(t) <= 32;
            group = short_ ? shorter : longer;
            size_t before = rows.size();
            entry_rows(dll, emp, e, t, what);
            if (rows.size() > before)
                rows.back().limit = short_ ? 0.8 : 1.0;
        };
        for (int len : ENTRY_LENGTHS) {
            int l = 0;
            while (LENGTHS[l] != len)
                l++;
            char what[48];
            snprintf(what, sizeof what, "%d digits, point after the first", len);
            add(forms[0][l], what);
            snprintf(what, sizeof what, "%d digits, with an exponent", len);
            add(forms[2][l], what);
        }
        for (int c = 0; c < 7; c++)
            add(ends[c], ENDS[c]);
    }

    /* ---- The device's form at every decimal exponent ---------------------- */
    batch_ns = 2.5e5;
    static double(*xs)[N] = new double[EXPS][N];
    static TextClass *texts = new TextClass[EXPS];
    static char out[64];
    static size_t (*volatile to_text)(uint64_t, char *) = CHAINEDENOMBRE;
    section = "sweep: number texts by decimal exponent";
    const char *g_to =
        name_of("CHAINEDENOMBRE, each decimal exponent from %d to %d", EXP_LO, EXP_HI);
    const char *g_from = name_of("NOMBREDECHAINE, number texts of each decimal exponent");
    for (int e = EXP_LO; e <= EXP_HI && taken("exponents"); e++) {
        int k = e - EXP_LO;
        double *x = xs[k];
        TextClass *t = &texts[k];
        for (int i = 0; i < N; i++) {
            x[i] = random_with_exponent(e);
            CHAINEDENOMBRE(bits(x[i]), t->text[i]);
        }
        t->index();
        char a[64], b[64];
        group = g_to;
        snprintf(a, sizeof a, "CHAINEDENOMBRE, exponent %d", e);
        snprintf(b, sizeof b, "to_chars, exponent %d", e);
        int m = figure(a, [=](long n) {
            auto f = to_text;
            for (long i = 0; i < n; i++)
                sink_i = (int)f(bits(x[i & (N - 1)]), out);
        });
        int base = baseline(b, [=](long n) {
            for (long i = 0; i < n; i++)
                sink_p = std::to_chars(out, out + sizeof out, x[i & (N - 1)],
                                       std::chars_format::scientific, 14)
                             .ptr;
        });
        row(a, m, b, {base}, 0.9);
        group = g_from;
        snprintf(a, sizeof a, "number texts of exponent %d", e);
        reader_rows(t, a, 0.9);
    }

    group = saved_group;
    batch_ns = saved_batch;
}

#endif
