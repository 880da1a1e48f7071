/*
 * The parser of the lab's settings (settings.h).  Each value has one
 * parser; a setting from the file is named by the file's path and line,
 * one from the environment by the word "environment", in every reason.
 */
#include "lab/settings.h"

#include "lab/text.h"

namespace lab {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/* s[0..n) without the blanks around it. */
void trim(const char *&s, size_t &n)
{
    while (n && blank(*s))
        s++, n--;
    while (n && blank(s[n - 1]))
        n--;
}

/* Where a value comes from, for reasons. */
struct Origin {
    From from;
    const char *path; /* the file's */
    unsigned line;
};

void put_origin(Out &o, const Origin &at)
{
    if (at.from == FROM_ENVIRONMENT) {
        o.put("environment");
    } else {
        o.put(at.path ? at.path : SETTINGS_FILE);
        o.put(" line ");
        o.put_uint(at.line);
    }
}

/* "KEY "value" (origin): " then the problem, ended by the caller. */
Out reason_for(Reason &why, Key k, const char *v, size_t n, const Origin &at)
{
    Out o(why.text, sizeof why.text);
    o.put(KEY_NAMES[k]);
    o.put(" \"");
    o.put(v, n < 200 ? n : 200);
    o.put(n < 200 ? "\" (" : "...\" (");
    put_origin(o, at);
    o.put("): ");
    return o;
}

void finish(Out &o) { o.close(); }

/* ---- Values ------------------------------------------------------------------ */

/* The row of an export name, a decorated alias, or -1. */
int row_of_name(const char *s, size_t n)
{
    for (int i = 0; i < table_view::EXPORT_COUNT; i++) {
        const table_view::Export &e = table_view::EXPORTS[i];
        if (same(s, n, e.name))
            return i;
        const shapes::FamilyRules &f = shapes::FAMILIES[e.family];
        size_t pl = length_of(f.prefix);
        if (!f.aliased)
            continue;
        bool prefixed = true;
        for (size_t k = 0; k < pl; k++)
            prefixed = prefixed && e.name[k] == f.prefix[k];
        if (!prefixed)
            continue;
        /* P$FANTOMIO_ + the name without its underscore in capitals +
           $KIND... + $$RESULT (table_view.h, alias_of) */
        char alias[96];
        Out a(alias, sizeof alias);
        a.put("P$FANTOMIO_");
        for (const char *p = e.name + 1; *p; p++)
            a.put(*p >= 'a' && *p <= 'z' ? (char)(*p - 'a' + 'A') : *p);
        for (const char *k = e.args; *k; k++) {
            a.put('$');
            a.put(shapes::kind(*k).alias);
        }
        a.put("$$");
        a.put(shapes::kind(e.result).alias);
        a.close();
        if (same(s, n, alias))
            return i;
    }
    return -1;
}

bool parse_only(const char *s, size_t n, Settings &out, Reason &why, const Origin &at)
{
    for (int w = 0; w < ROW_WORDS; w++)
        out.only[w] = 0;
    size_t i = 0;
    for (;;) {
        size_t start = i;
        while (i < n && s[i] != ',')
            i++;
        const char *name = s + start;
        size_t len = i - start;
        trim(name, len);
        bool found = false;
        for (int r = 0; r < table_view::EXPORT_COUNT; r++)
            if (same(name, len, table_view::EXPORTS[r].stem)) {
                out.only[r >> 5] |= 1u << (r & 31);
                found = true;
            }
        if (!found) {
            int r = len ? row_of_name(name, len) : -1;
            if (r < 0) {
                Out o = reason_for(why, KEY_LOG_ONLY, s, n, at);
                if (len) {
                    o.put('"');
                    o.put(name, len);
                    o.put("\" is neither an export nor an operation of the DLL.");
                } else {
                    o.put("an empty name in the list: give export or operation names "
                          "separated by commas.");
                }
                finish(o);
                return false;
            }
            out.only[r >> 5] |= 1u << (r & 31);
        }
        if (i >= n)
            break;
        i++; /* the comma */
    }
    out.only_set = true;
    return true;
}

bool parse_max(const char *s, size_t n, uint64_t &max)
{
    size_t i = 0;
    uint64_t v = 0;
    for (; i < n && digit(s[i]); i++) {
        v = v * 10 + (uint64_t)(s[i] - '0');
        if (v >> 40)
            return false;
    }
    if (i == 0)
        return false;
    int shift = 0;
    if (i < n) {
        char u = s[i++];
        shift = u == 'k' || u == 'K' ? 10 : u == 'M' ? 20 : u == 'G' ? 30 : -1;
        if (shift < 0)
            return false;
        if (i < n && s[i] == 'B')
            i++;
    }
    if (i != n)
        return false;
    max = v << shift;
    return max >= LOG_MAX_LEAST;
}

bool parse_view(const char *s, size_t n, bool &view)
{
    if (same(s, n, "on"))
        view = true;
    else if (same(s, n, "off"))
        view = false;
    else
        return false;
    return true;
}

/* The folder part of a path, with its separator; 0 for a bare name. */
size_t folder_length(const char *path)
{
    size_t n = 0;
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '/' || path[i] == '\\')
            n = i + 1;
    return n;
}

bool absolute(const char *s, size_t n)
{
    return (n && (s[0] == '/' || s[0] == '\\')) ||
           (n >= 2 && s[1] == ':' && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z'));
}

bool parse_log(const char *s, size_t n, Settings &out, const Origin &at)
{
    Out o(out.log, sizeof out.log);
    if (at.from == FROM_FILE && at.path && !absolute(s, n))
        o.put(at.path, folder_length(at.path));
    o.put(s, n);
    o.close();
    return !o.cut;
}

/* One value, from where it comes; false with the reason. */
bool parse_value(Key k, const char *s, size_t n, Settings &out, Reason &why, const Origin &at,
                 bool view_platform)
{
    if (n >= VALUE_BYTES) {
        Out o = reason_for(why, k, s, n, at);
        o.put("longer than ");
        o.put_uint(VALUE_BYTES - 1);
        o.put(" bytes.");
        finish(o);
        return false;
    }
    if (n == 0) {
        Out o = reason_for(why, k, s, n, at);
        o.put("an empty value: give one, or leave the key out.");
        finish(o);
        return false;
    }
    bool ok = true;
    const char *what = "";
    switch (k) {
    case KEY_LOG:
        ok = parse_log(s, n, out, at);
        what = "the file's name with its folder is too long.";
        break;
    case KEY_LOG_ONLY: return parse_only(s, n, out, why, at) && (out.from[k] = at.from, true);
    case KEY_LOG_MAX:
        ok = parse_max(s, n, out.log_max);
        what = "not a size: give a whole number of bytes, of at least 4096, with k, M or G "
               "for 1024, 1024^2 or 1024^3 bytes (64k, 10M).";
        break;
    case KEY_CLOCK: {
        Reason clock_why;
        if (!parse_clock(s, n, out.clock, clock_why)) {
            Out o = reason_for(why, k, s, n, at);
            o.put(clock_why.text);
            finish(o);
            return false;
        }
        break;
    }
    case KEY_VIEW:
        ok = parse_view(s, n, out.view);
        what = "give on or off.";
        if (ok && out.view && !view_platform) {
            ok = false;
            what = "the outside view is for the win32 lab DLL only.";
        }
        break;
    default: break;
    }
    if (!ok) {
        Out o = reason_for(why, k, s, n, at);
        o.put(what);
        finish(o);
        return false;
    }
    out.from[k] = at.from;
    return true;
}

/* ---- The file ------------------------------------------------------------------ */

struct Line {
    const char *value;
    size_t size;
    unsigned line;
};

/* The file's value of each key, or false with the reason. */
bool read_file(const Inputs &in, Line (&lines)[KEY_COUNT], Reason &why)
{
    const char *s = in.file;
    size_t n = in.file_size, i = 0;
    if (n >= 3 && (uint8_t)s[0] == 0xEF && (uint8_t)s[1] == 0xBB && (uint8_t)s[2] == 0xBF)
        i = 3;
    for (unsigned line = 1; i < n; line++) {
        size_t start = i;
        while (i < n && s[i] != '\n')
            i++;
        const char *t = s + start;
        size_t len = i - start;
        i++;
        trim(t, len);
        if (len == 0 || t[0] == '#')
            continue;
        size_t eq = 0;
        while (eq < len && t[eq] != '=')
            eq++;
        Out o(why.text, sizeof why.text);
        o.put(in.file_path ? in.file_path : SETTINGS_FILE);
        o.put(" line ");
        o.put_uint(line);
        o.put(": ");
        if (eq == len) {
            o.put('"');
            o.put(t, len < 200 ? len : 200);
            o.put("\" is not KEY=VALUE.");
            finish(o);
            return false;
        }
        const char *key = t;
        size_t klen = eq;
        trim(key, klen);
        int k = 0;
        while (k < KEY_COUNT && !same(key, klen, KEY_NAMES[k]))
            k++;
        if (k == KEY_COUNT) {
            o.put("unknown key \"");
            o.put(key, klen < 200 ? klen : 200);
            o.put("\" (the keys are FANTOMIO_LOG, FANTOMIO_LOG_ONLY, FANTOMIO_LOG_MAX, "
                  "FANTOMIO_CLOCK and FANTOMIO_VIEW).");
            finish(o);
            return false;
        }
        if (lines[k].value) {
            o.put(KEY_NAMES[k]);
            o.put(" is given twice (first on line ");
            o.put_uint(lines[k].line);
            o.put(").");
            finish(o);
            return false;
        }
        const char *v = t + eq + 1;
        size_t vlen = len - eq - 1;
        trim(v, vlen);
        lines[k] = Line{v, vlen, line};
    }
    return true;
}

void defaults(Settings &out)
{
    out.log[0] = 0;
    out.only_set = false;
    for (int w = 0; w < ROW_WORDS; w++)
        out.only[w] = 0;
    out.log_max = 0;
    out.clock = ClockSetting{CLOCK_SYSTEM, 0, 0};
    out.view = false;
    for (int k = 0; k < KEY_COUNT; k++) {
        out.from[k] = FROM_DEFAULT;
        out.given[k][0] = 0;
    }
}

}   // namespace

/* ---- The clock ------------------------------------------------------------------ */

bool parse_clock(const char *s, size_t n, ClockSetting &c, Reason &why)
{
    size_t colon = 0;
    while (colon < n && s[colon] != ':')
        colon++;
    const char *v = s + colon + 1;
    size_t vn = colon < n ? n - colon - 1 : 0;
    Out o(why.text, sizeof why.text);
    if (same(s, n, "system")) {
        c = ClockSetting{CLOCK_SYSTEM, 0, 0};
        return true;
    }
    if (same(s, colon, "frozen") || same(s, colon, "start")) {
        if (colon < n && parse_instant(v, vn, c.at)) {
            c.kind = s[0] == 'f' ? CLOCK_FROZEN : CLOCK_START;
            c.ms = 0;
            return true;
        }
        o.put("not an instant after the colon: give a date and time from "
              "0001-01-01T00:00:00.000 to 9999-12-31T23:59:59.999, the milliseconds may "
              "be left out.");
    } else if (same(s, colon, "offset")) {
        if (colon < n && parse_duration(v, vn, true, c.ms)) {
            c.kind = CLOCK_OFFSET;
            c.at = 0;
            return true;
        }
        o.put("not an offset after the colon: give a sign, a whole number and a unit, "
              "ms, s, min, h or d (+3600s, -90min).");
    } else if (same(s, colon, "step")) {
        size_t comma = 0;
        while (comma < vn && v[comma] != ',')
            comma++;
        if (colon < n && comma < vn && parse_instant(v, comma, c.at) &&
            parse_duration(v + comma + 1, vn - comma - 1, false, c.ms)) {
            c.kind = CLOCK_STEP;
            return true;
        }
        o.put("not step:T,D: give an instant (2026-12-25T10:00:00.000), a comma and a step, a "
              "whole number and a unit, ms, s, min, h or d (1ms).");
    } else {
        o.put("not a clock setting: give system, frozen:T, start:T, offset:+D or step:T,D.");
    }
    o.close();
    return false;
}

bool parse_clock_command(const char *s, size_t n, ClockCommand &c, Reason &why)
{
    trim(s, n);
    c.setting = ClockSetting{CLOCK_SYSTEM, 0, 0};
    if (same(s, n, "freeze") || same(s, n, "run")) {
        c.verb = s[0] == 'f' ? VERB_FREEZE : VERB_RUN;
        return true;
    }
    size_t word = 0;
    while (word < n && s[word] != ' ')
        word++;
    const char *v = s + word;
    size_t vn = n - word;
    trim(v, vn);
    Out o(why.text, sizeof why.text);
    if (word < n && same(s, word, "set")) {
        if (parse_instant(v, vn, c.setting.at)) {
            c.verb = VERB_SET;
            return true;
        }
        o.put("\"set T\" needs an instant, such as 2026-12-25T10:00:00.000.");
        o.close();
        return false;
    }
    if (word < n && same(s, word, "step")) {
        if (parse_duration(v, vn, false, c.setting.ms)) {
            c.verb = VERB_STEP;
            return true;
        }
        o.put("\"step D\" needs a step, a whole number and a unit, ms, s, min, h or d (1ms).");
        o.close();
        return false;
    }
    c.verb = VERB_SETTING;
    Reason clock_why;
    if (parse_clock(s, n, c.setting, clock_why))
        return true;
    /* A setting's own word: what is wrong with its value. */
    size_t colon = 0;
    while (colon < n && s[colon] != ':')
        colon++;
    bool setting = false;
    for (const char *w : CLOCK_WORDS)
        setting = setting || (colon < n && same(s, colon, w));
    Out p(why.text, sizeof why.text);
    p.put("\"");
    p.put(s, n < 200 ? n : 200);
    if (setting) {
        p.put("\": ");
        p.put(clock_why.text);
    } else {
        p.put("\" is neither a clock setting (system, frozen:T, start:T, offset:+D, step:T,D) "
              "nor freeze, run, set T or step D.");
    }
    p.close();
    return false;
}

void format_clock(const ClockSetting &c, char out[CLOCK_TEXT])
{
    Out o(out, CLOCK_TEXT);
    o.put(CLOCK_WORDS[c.kind]);
    char t[INSTANT_TEXT];
    if (c.kind == CLOCK_FROZEN || c.kind == CLOCK_START || c.kind == CLOCK_STEP) {
        format_instant(c.at, t);
        o.put(':');
        o.put(t);
    }
    if (c.kind == CLOCK_OFFSET) {
        o.put(':');
        o.put(c.ms < 0 ? '-' : '+');
        o.put_uint(c.ms < 0 ? 0 - (uint64_t)c.ms : (uint64_t)c.ms);
        o.put("ms");
    }
    if (c.kind == CLOCK_STEP) {
        o.put(',');
        o.put_int(c.ms);
        o.put("ms");
    }
    o.close();
}

/* ---- All of them ---------------------------------------------------------------- */

bool parse_settings(const Inputs &in, Settings &out, Reason &why)
{
    defaults(out);
    why.text[0] = 0;
    Line lines[KEY_COUNT] = {};
    if (in.file && !read_file(in, lines, why))
        return false;
    /* The file's values first, so that a bad one refuses even where the
       environment wins; then the environment's over them. */
    for (int k = 0; k < KEY_COUNT; k++) {
        if (!lines[k].value)
            continue;
        Origin at{FROM_FILE, in.file_path, lines[k].line};
        if (!parse_value((Key)k, lines[k].value, lines[k].size, out, why, at, in.view_platform))
            return false;
        Out g(out.given[k], VALUE_BYTES);
        g.put(lines[k].value, lines[k].size);
        g.close();
    }
    for (int k = 0; k < KEY_COUNT; k++) {
        if (!in.env[k])
            continue;
        const char *v = in.env[k];
        size_t n = length_of(v);
        Origin at{FROM_ENVIRONMENT, nullptr, 0};
        if (!parse_value((Key)k, v, n, out, why, at, in.view_platform))
            return false;
        Out g(out.given[k], VALUE_BYTES);
        g.put(v, n);
        g.close();
    }
    return true;
}

size_t settings_json(const Settings &s, char *buf, size_t size)
{
    Out o(buf, size);
    o.put('{');
    for (int k = 0; k < KEY_COUNT; k++) {
        if (k)
            o.put(',');
        o.key(KEY_NAMES[k]);
        o.put('{');
        o.key("value");
        switch (k) {
        case KEY_LOG:
            if (s.log[0])
                o.put_json(s.log);
            else
                o.put("null");
            break;
        case KEY_CLOCK: o.put_json(s.given[k][0] ? s.given[k] : "system"); break;
        case KEY_VIEW: o.put_json(s.view ? "on" : "off"); break;
        default:
            if (s.given[k][0])
                o.put_json(s.given[k]);
            else
                o.put("null");
        }
        o.put(',');
        o.key("from");
        o.put_json(FROM_WORDS[s.from[k]]);
        o.put('}');
    }
    o.put('}');
    o.close();
    return o.size_from(buf);
}

}   // namespace lab
