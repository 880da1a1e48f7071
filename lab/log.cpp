/*
 * The log's lines and its file.  A line is made whole in a buffer on the
 * caller's stack and written in one append; a lock keeps the process's own
 * threads from writing and switching files at once (two threads write
 * their lines one after the other, in either order: seq tells their calls
 * apart).  The counts of the summary cover the calls since the header.
 */
#include "lab/log.h"

#include "lab/clock.h"
#include "lab/lab.h"
#include "lab/platform.h"
#include "lab/shortest.h"
#include "lab/text.h"

#if !defined(FANTOMIO_PROJECT_VERSION)
#error "FANTOMIO_PROJECT_VERSION: the project's version, from the build"
#endif

namespace lab::log {

namespace {

os::LogFile file = {-1, nullptr, nullptr, 0};
char file_path[VALUE_BYTES];
bool capped;
volatile uint32_t lock_word;

uint32_t calls[table_view::EXPORT_COUNT], sentinels[table_view::EXPORT_COUNT];
uint32_t warnings[lab_view::WARNING_KINDS], logged, past_cap;

struct Lock {
    Lock()
    {
        while (__atomic_exchange_n(&lock_word, 1u, __ATOMIC_ACQUIRE))
            __builtin_ia32_pause();
    }
    ~Lock() { __atomic_store_n(&lock_word, 0u, __ATOMIC_RELEASE); }
};

void bump(uint32_t &c) { __atomic_fetch_add(&c, 1u, __ATOMIC_RELAXED); }

/* "type":"...","process":N */
void begin_line(Out &o, const char *type)
{
    o.put("{\"type\":");
    o.put_json(type);
    o.put(",\"process\":");
    o.put_uint(context.pid);
}

/* The line, ended; true when it fit. */
bool end_line(Out &o)
{
    o.put("}\n");
    o.close();
    return !o.cut;
}

/* Under the lock: a control line (below). */
void put_control(const char *command, const char *by, const char *text, const char *answer);

/* Under the lock: a line, unless the cap stops it.  force: the cap line
   and the summary, which pass the cap. */
int write(const char *line, size_t n, bool force)
{
    if (!log_on)
        return -1;
    return os::append_line(file, line, n, force ? 0 : context.settings.log_max);
}

void put_hex_field(Out &o, const char *key, uint64_t v, int digits)
{
    o.put(',');
    o.key(key);
    o.put('"');
    o.put_hex(v, digits);
    o.put('"');
}

/* "value":..,"bits":".." of a double or a single. */
void put_number(Out &o, char kind, uint64_t bits)
{
    o.key("value");
    if (kind == 'f') {
        put_single(o, (uint32_t)bits);
        put_hex_field(o, "bits", bits, 8);
    } else {
        put_double(o, bits);
        put_hex_field(o, "bits", bits, 16);
    }
}

void put_kind(Out &o, char kind)
{
    o.key("kind");
    o.put_json(shapes::kind(kind).reference);
}

const int ADDRESS_DIGITS = (int)sizeof(void *) * 2;

/* An argument, by its kind. */
void put_arg(Out &o, const char *name, size_t name_size, char kind, const ArgValue &a)
{
    o.put('{');
    o.key("name");
    o.put_json(name, name_size);
    o.put(',');
    put_kind(o, kind);
    o.put(',');
    switch (kind) {
    case 'i':
        o.key("value");
        o.put_int((int32_t)(uint32_t)a.raw);
        break;
    case 'd':
    case 'f': put_number(o, kind, a.raw); break;
    case 't':
        o.key("value");
        if (a.flags & lab_view::VALUE_NULL) {
            o.put("null");
            break;
        }
        o.put_json(a.text, a.length);
        o.put(',');
        o.key("length");
        o.put_uint(a.length);
        if (a.flags & lab_view::VALUE_UNENDED)
            o.put(",\"ended\":false");
        break;
    case 'p':
        o.key("address");
        o.put('"');
        o.put_hex(a.raw, ADDRESS_DIGITS);
        o.put("\",");
        if (a.flags & lab_view::VALUE_NULL)
            o.put("\"value\":null");
        else
            put_number(o, 'd', a.pointed);
        break;
    }
    o.put('}');
}

void put_result(Out &o, char kind, const Record &r)
{
    o.put('{');
    put_kind(o, kind);
    o.put(',');
    switch (kind) {
    case 'i':
        o.key("value");
        o.put_int((int32_t)(uint32_t)r.result);
        break;
    case 'd':
    case 'f': put_number(o, kind, r.result); break;
    case 't': {
        const char *t = (const char *)(uintptr_t)r.result;
        o.key("value");
        if (!t) {
            o.put("null");
            break;
        }
        size_t n = 0;
        while (n < TEXT_MAX && t[n])
            n++;
        o.put_json(t, n);
        o.put(",\"length\":");
        o.put_uint(n);
        break;
    }
    case 'P':
    case 'Q':
        o.key("address");
        o.put('"');
        o.put_hex(r.result, ADDRESS_DIGITS);
        o.put("\",");
        if (!r.result)
            o.put("\"value\":null");
        else
            put_number(o, kind == 'P' ? 'd' : 'f', r.pointed);
        break;
    }
    o.put('}');
}

/* The sentence of a warning. */
void put_warning_text(Out &o, int kind, const Record &r)
{
    switch (kind) {
    case lab_view::WARNING_X87_HELD:
        o.put("The host held ");
        o.put_uint(r.x87_used);
        o.put(r.x87_used == 1 ? " x87 register" : " x87 registers");
        o.put(" at entry: a function that returns a double or a single was likely declared with "
              "another result type, so that its results stay on the x87 stack.");
        break;
    case lab_view::WARNING_DIRECTION_FLAG:
        o.put("The direction flag was set at entry: the host likely ran a backward string "
              "operation and called without clearing the flag, as every calling convention "
              "requires.");
        break;
    case lab_view::WARNING_TEXT_UNENDED:
        o.put("A text argument had no zero within its first 256 bytes: the host likely passed a "
              "buffer it did not end with a zero, or a pointer to something else than a text.");
        break;
    case lab_view::WARNING_THREADS_SHARED:
        o.put("Another thread was inside this entry at the same time, and its result lies in one "
              "buffer that every thread shares: the host likely calls it from several threads "
              "without a lock.");
        break;
    }
}

/* The name of argument i in the operation's list "N, VALEUR". */
void arg_name(const char *list, int i, const char *&s, size_t &n)
{
    for (; i > 0 && *list; list++)
        if (list[0] == ',' && list[1] == ' ')
            i--, list++;
    s = list;
    n = 0;
    while (s[n] && s[n] != ',')
        n++;
}

const char *args_of(const table_view::Export &e)
{
    for (const table_view::Operation &op : table_view::OPERATIONS)
        if (same(e.stem, length_of(e.stem), op.stem))
            return op.args;
    return "";
}

void put_summary()
{
    char line[8192];
    Out o(line, sizeof line);
    begin_line(o, "summary");
    o.put(",\"us\":");
    o.put_uint(micros());
    const uint32_t *counts[2] = {calls, sentinels};
    const char *keys[2] = {"calls", "sentinels"};
    for (int c = 0; c < 2; c++) {
        o.put(',');
        o.key(keys[c]);
        o.put('{');
        bool first = true;
        for (int r = 0; r < table_view::EXPORT_COUNT; r++) {
            if (!counts[c][r])
                continue;
            if (!first)
                o.put(',');
            first = false;
            o.key(table_view::EXPORTS[r].name);
            o.put_uint(counts[c][r]);
        }
        o.put('}');
    }
    o.put(",\"warnings\":{");
    for (int k = 0; k < lab_view::WARNING_KINDS; k++) {
        if (k)
            o.put(',');
        o.key(lab_view::WARNING_NAMES[k]);
        o.put_uint(warnings[k]);
    }
    o.put("},\"logged\":");
    o.put_uint(logged);
    o.put(",\"past_cap\":");
    o.put_uint(past_cap);
    if (end_line(o))
        write(line, o.size_from(line), true);
}

void put_header(const char *by)
{
    char line[12288];
    Out o(line, sizeof line);
    begin_line(o, "header");
    o.put(",\"build\":\"lab\",\"platform\":");
    o.put_json(PLATFORM);
    o.put(",\"version\":");
    o.put_json(FANTOMIO_PROJECT_VERSION);
    o.put(",\"dll\":");
    o.put_json(context.dll);
    o.put(",\"settings\":");
    char settings[8192];
    settings_json(context.settings, settings, sizeof settings);
    o.put(settings);
    char clock[CLOCK_TEXT];
    clock_text(clock);
    o.put(",\"clock\":");
    o.put_json(clock);
    o.put(",\"start\":");
    o.put_json(context.start);
    o.put(",\"us\":");
    o.put_uint(micros());
    o.put(",\"by\":");
    o.put_json(by);
    if (end_line(o))
        write(line, o.size_from(line), true);
}

void put_control(const char *command, const char *by, const char *text, const char *answer)
{
    char line[2048];
    Out o(line, sizeof line);
    begin_line(o, "control");
    o.put(",\"thread\":");
    o.put_uint(os::thread_id());
    o.put(",\"us\":");
    o.put_uint(micros());
    o.put(",\"command\":");
    o.put_json(command);
    o.put(",\"by\":");
    o.put_json(by);
    if (text) {
        o.put(",\"text\":");
        o.put_json(text);
    }
    if (command[0] == 'c') {
        char clock[CLOCK_TEXT];
        clock_text(clock);
        o.put(",\"clock\":");
        o.put_json(clock);
    }
    o.put(",\"answer\":");
    o.put_json(answer);
    if (end_line(o))
        write(line, o.size_from(line), true);
}

void reset_counts()
{
    for (int r = 0; r < table_view::EXPORT_COUNT; r++)
        calls[r] = sentinels[r] = 0;
    for (int k = 0; k < lab_view::WARNING_KINDS; k++)
        warnings[k] = 0;
    logged = past_cap = 0;
    capped = false;
}

}   // namespace

bool log_on;
const char *path() { return file_path; }

bool open(const char *path, const char *by, char *why, size_t why_size)
{
    os::LogFile next;
    if (!os::open_log(path, next, why, why_size))
        return false;
    Lock lock;
    if (log_on) {
        put_control("log", "host", path, "");
        put_summary();
        os::close_log(file);
    }
    file = next;
    Out p(file_path, sizeof file_path);
    p.put(path);
    p.close();
    log_on = true;
    reset_counts();
    put_header(by);
    return true;
}

void close()
{
    Lock lock;
    if (!log_on)
        return;
    put_summary();
    os::close_log(file);
    log_on = false;
}

/* The call's line, its frame apart from the count of every call. */
__attribute__((noinline)) static void call_line(const Record &r, bool sentinel)
{
    const table_view::Export &e = table_view::EXPORTS[r.row];
    const Plan &p = PLANS.p[r.row];
    char line[8192];
    Out o(line, sizeof line);
    begin_line(o, "call");
    o.put(",\"thread\":");
    o.put_uint(r.thread);
    o.put(",\"seq\":");
    o.put_uint(r.seq);
    o.put(",\"us\":");
    o.put_uint(r.us);
    o.put(",\"export\":");
    o.put_json(e.name);
    o.put(",\"family\":");
    o.put_json(shapes::FAMILIES[e.family].word);
    o.put(",\"operation\":");
    o.put_json(e.stem);
    o.put(",\"args\":[");
    const char *names = args_of(e);
    for (int i = 0; i < p.nargs; i++) {
        const char *s;
        size_t n;
        arg_name(names, i, s, n);
        if (i)
            o.put(',');
        put_arg(o, s, n, e.args[i], r.args[i]);
    }
    o.put("],\"result\":");
    put_result(o, e.result, r);
    if (r.has_state) {
        o.put(",\"popped\":");
        o.put_uint(r.popped);
        o.put(",\"state\":{");
        o.key("cw");
        o.put('"');
        o.put_hex(r.cw, 4);
        o.put('"');
        put_hex_field(o, "sw", r.sw, 4);
        put_hex_field(o, "mxcsr", r.mxcsr, 4);
        o.put(",\"x87\":");
        o.put_uint(r.x87_used);
        o.put(",\"df\":");
        o.put_uint(r.df);
        o.put('}');
    }
    if (sentinel)
        o.put(",\"sentinel\":true");
    if (r.warnings) {
        o.put(",\"warning\":[");
        bool first = true;
        for (int k = 0; k < lab_view::WARNING_KINDS; k++) {
            if (!(r.warnings >> k & 1))
                continue;
            if (!first)
                o.put(',');
            first = false;
            o.put('{');
            o.key("kind");
            o.put_json(lab_view::WARNING_NAMES[k]);
            o.put(",\"text\":\"");
            put_warning_text(o, k, r);
            o.put("\"}");
        }
        o.put(']');
    }
    if (!end_line(o))
        return;
    Lock lock;
    if (capped) {
        past_cap++;
        return;
    }
    int w = write(line, o.size_from(line), false);
    if (w == 1) {
        logged++;
        return;
    }
    if (w < 0)
        return;
    /* The cap: one last line, and no further call line. */
    capped = true;
    past_cap++;
    char cap[512];
    Out c(cap, sizeof cap);
    begin_line(c, "cap");
    c.put(",\"thread\":");
    c.put_uint(r.thread);
    c.put(",\"us\":");
    c.put_uint(r.us);
    c.put(",\"seq\":");
    c.put_uint(r.seq);
    c.put(",\"max\":");
    c.put_uint(context.settings.log_max);
    c.put(",\"text\":\"FANTOMIO_LOG_MAX reached: no further call of this process is logged.\"");
    if (end_line(c))
        write(cap, c.size_from(cap), true);
}

void call(const Record &r, bool sentinel)
{
    bump(calls[r.row]);
    if (sentinel)
        bump(sentinels[r.row]);
    if (r.warnings)
        for (int k = 0; k < lab_view::WARNING_KINDS; k++)
            if (r.warnings >> k & 1)
                bump(warnings[k]);
    if (r.logged)
        call_line(r, sentinel);
}

void control(const char *command, const char *by, const char *text, const char *answer)
{
    Lock lock;
    put_control(command, by, text, answer);
}

}   // namespace lab::log
