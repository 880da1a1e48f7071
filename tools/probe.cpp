/*
 * fantomio-probe: a console tool for host authors and scripts.  It loads
 * FANTOMIO.dll as any host would and shows the device, samples its inputs,
 * or calls any export by name with the signature and convention that the
 * export table gives it.  "fantomio-probe --help" lists the commands;
 * docs/probe.md describes them and their output formats.
 *
 * A command line is read whole before anything runs: a usage error (exit
 * status 2) writes nothing to standard output.  Each command's output is
 * gathered and written when the command has succeeded, so a command that
 * fails leaves nothing on standard output either.  The DLL that cannot be
 * loaded, or lacks an export a command calls, gives exit status 1.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <windows.h>

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rawcall.h"
#include "exports/operations.h"
#include "exports/shapes.h"
#include "exports/table.h"

namespace {

const char PROBE_VERSION[] = "1.1.0";

/* ==== Shapes and call layouts ============================================
 * How an export is declared and called: its shape and family from the
 * export table, laid out and named by the rules of exports/shapes.h. */

struct Export {
    const char *shape;
    shapes::Family family;
    const char *name, *args;
    char result;
};

constexpr Export EXPORTS[] = {
#define FANTOMIO_E(shape, fam, name, op, so)                                                       \
    {#shape, shapes::fam, #name, FANTOMIO_SHAPE_ARGS(shape), FANTOMIO_SHAPE_RESULT(shape)},
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

/* The name argument k is declared with: "VALEUR" for sad's second. */
std::string arg_name(const Export &e, int k)
{
    const operations::Operation *o = operations::operation_of(e.name);
    std::vector<std::string> names;
    if (o)
        names = operations::argument_names(*o);
    return k < (int)names.size() ? names[k] : "?";
}

/* "int N, double *VALEUR": the arguments as a host author declares them. */
std::string declaration(const Export &e)
{
    std::string d;
    for (int i = 0; e.args[i]; ++i) {
        static const char *const WORD[] = {"i",       "int ", "d",     "double ", "f",
                                           "single ", "t",    "text ", "p",       "double *"};
        const char *w = "";
        for (int k = 0; k < 10; k += 2)
            if (WORD[k][0] == e.args[i])
                w = WORD[k + 1];
        d += (i ? ", " : "") + std::string(w) + arg_name(e, i);
    }
    return d;
}

const char *family_name(const Export &e)
{
    static const char *const WORDS[] = {
#define FANTOMIO_FAMILY(fam, word) word,
        FANTOMIO_FAMILY_TABLE
#undef FANTOMIO_FAMILY
    };
    return WORDS[e.family];
}

bool is_fp(char kind) { return shapes::floating(kind); }

/* Bytes the callee pops. */
int expected_pop(const Export &e) { return shapes::popped(e.family, e.args); }

/* The decorated alias of a "_c" name; "" for the other names. */
std::string alias_of(const Export &e)
{
    char a[64];
    shapes::alias_of(e.name, e.args, e.result, a);
    return a;
}

/* One argument as the call passes it. */
struct Arg {
    uint32_t w[2];       /* the value's words: an integer, a pointer, single or double bits */
    bool null;           /* texts and psad's pointer: a null pointer */
    uint32_t pointee[2]; /* psad: the double pointed to, as words */
};

/* The registers and stack words of a call of e, words[0] nearest the
   return address. */
void lay_out(const Export &e, const Arg *args, RawCall *c, uint32_t *words)
{
    uint32_t argw[4][2] = {}, regs[3];
    for (int i = 0; e.args[i]; ++i) {
        if (e.args[i] == 'p')
            argw[i][0] = args[i].null ? 0 : (uint32_t)(uintptr_t)args[i].pointee;
        else
            argw[i][0] = args[i].w[0], argw[i][1] = args[i].w[1];
    }
    c->nwords = (uint32_t)shapes::lay_out(e.family, e.args, argw, regs, words);
    c->eax = regs[0];
    c->edx = regs[1];
    c->ecx = regs[2];
    c->words = words;
    c->fp_result = is_fp(e.result);
}

/* ==== End of the shapes and call layouts ================================= */

const int EXIT_DLL = 1, EXIT_USAGE = 2;

/* A message on stderr and the exit status: 2 for what the user asked, 1
   for what the DLL lacks.  Output gathered for the failing command is
   dropped. */
[[noreturn]] __attribute__((format(printf, 2, 3))) void fail_with(int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fflush(stdout);
    fprintf(stderr, "fantomio-probe: ");
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\n");
    va_end(ap);
    exit(code);
}
#define fail(...) fail_with(EXIT_USAGE, __VA_ARGS__)

/* ---- Numbers, each argument read whole ---------------------------------- */

enum class Num { ok, bad, range };

/* An optional sign and decimal digits, or (hex) 0x and hex digits; no
   blank or anything else around them. */
Num parse_integer(const char *s, bool hex, long long lo, long long hi, long long *out)
{
    const char *p = s;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int base = 10;
    if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p)
        return Num::bad;
    unsigned long long v = 0;
    bool big = false;
    for (; *p; ++p) {
        int d = isdigit((unsigned char)*p)    ? *p - '0'
                : isxdigit((unsigned char)*p) ? tolower((unsigned char)*p) - 'a' + 10
                                              : 99;
        if (d >= base)
            return Num::bad;
        v = v * (unsigned)base + (unsigned)d;
        big = big || v > (1ull << 40);
    }
    long long x = neg ? -(long long)v : (long long)v;
    if (big || x < lo || x > hi)
        return Num::range;
    *out = x;
    return Num::ok;
}

/* "#" and exactly digits hex digits: a bit pattern. */
bool parse_bits(const char *s, int digits, uint64_t *out)
{
    if (s[0] != '#' || (int)strlen(s + 1) != digits)
        return false;
    uint64_t v = 0;
    for (const char *p = s + 1; *p; ++p) {
        if (!isxdigit((unsigned char)*p))
            return false;
        v = v << 4 | (uint64_t)(isdigit((unsigned char)*p) ? *p - '0'
                                                           : tolower((unsigned char)*p) - 'a' + 10);
    }
    *out = v;
    return true;
}

/* As C reads a double or a single (3.5, -1e300, inf, nan, 0x1p-3), or its
   bits as "#" and 16 or 8 hex digits; the result is the bits, never held
   in a floating-point variable, which on the x87 would quiet a signalling
   NaN.  A value beyond the type's range is refused; one below it reads as
   the nearest denormal or zero. */
template <class T> Num parse_real(const char *s, uint64_t *bits)
{
    if (parse_bits(s, 2 * sizeof(T), bits))
        return Num::ok;
    if (!*s || isspace((unsigned char)*s) || *s == '#')
        return Num::bad;
    char *end;
    errno = 0;
    T x;
    if constexpr (sizeof(T) == 8)
        x = strtod(s, &end);
    else
        x = strtof(s, &end);
    if (*end)
        return Num::bad;
    if (errno == ERANGE && isinf(x))
        return Num::range;
    *bits = 0;
    memcpy(bits, &x, sizeof(T)); /* the low bytes: x86 is little-endian */
    return Num::ok;
}

const char INT_FORM[] = "-2147483648 to 4294967295, decimal or 0x hex";

/* A 32-bit integer argument; who names it in a message ("stdea: N"). */
uint32_t int_arg(const char *who, const char *s)
{
    long long v;
    switch (parse_integer(s, true, INT32_MIN, UINT32_MAX, &v)) {
    case Num::ok: return (uint32_t)v;
    case Num::bad: fail("%s '%s' is not a 32-bit integer (%s)", who, s, INT_FORM);
    default: fail("%s '%s' is out of range (%s)", who, s, INT_FORM);
    }
}

/* A whole number option of watch, lo to hi. */
long count_arg(const char *who, const char *s, long lo, long hi, const char *unit)
{
    long long v;
    switch (parse_integer(s, false, lo, hi, &v)) {
    case Num::ok: return (long)v;
    case Num::bad: fail("%s '%s' is not a whole number (%ld to %ld%s)", who, s, lo, hi, unit);
    default: fail("%s '%s' is out of range (%ld to %ld%s)", who, s, lo, hi, unit);
    }
}

template <class T> uint64_t real_arg(const char *who, const char *s)
{
    const char *type = sizeof(T) == 8 ? "double" : "single";
    uint64_t bits;
    switch (parse_real<T>(s, &bits)) {
    case Num::ok: return bits;
    case Num::bad:
        fail("%s '%s' is not a %s (as C writes one, or # and %d hex digits)", who, s, type,
             2 * (int)sizeof(T));
    default: fail("%s '%s' is out of range (beyond the largest %s; infinity is inf)", who, s, type);
    }
}

void parse_arg(const char *who, char kind, const char *s, Arg *a)
{
    a->null = false;
    if (kind == 'i') {
        a->w[0] = int_arg(who, s);
    } else if (kind == 'p' && !strcmp(s, "(null)")) {
        a->null = true;
    } else if (kind == 'd' || kind == 'p') {
        uint64_t b = real_arg<double>(who, s);
        a->w[0] = a->pointee[0] = (uint32_t)b;
        a->w[1] = a->pointee[1] = (uint32_t)(b >> 32);
    } else if (kind == 'f') {
        a->w[0] = (uint32_t)real_arg<float>(who, s);
    } else { /* text */
        a->null = !strcmp(s, "(null)");
        a->w[0] = a->null ? 0 : (uint32_t)(uintptr_t)s;
    }
}

/* ---- Export names --------------------------------------------------------- */

/* An export by its name or its alias. */
const Export *find_export(const char *name)
{
    for (const Export &e : EXPORTS)
        if (!strcmp(e.name, name) || (name[0] && alias_of(e) == name))
            return &e;
    return 0;
}

/* Edits from a to b, letter case aside. */
size_t distance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            bool same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
            row[j] = std::min(std::min(row[j], row[j - 1]) + 1, diag + (same ? 0 : 1));
            diag = up;
        }
    }
    return row[b.size()];
}

[[noreturn]] void fail_no_export(const char *name)
{
    /* The three names (or aliases) fewest edits away, in table order. */
    std::vector<std::string> names;
    for (const Export &e : EXPORTS) {
        names.push_back(e.name);
        if (std::string a = alias_of(e); !a.empty())
            names.push_back(a);
    }
    std::string best[3];
    size_t dist[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    for (const std::string &n : names) {
        size_t d = distance(name, n);
        for (int k = 0; k < 3; ++k)
            if (d < dist[k]) {
                for (int m = 2; m > k; --m) {
                    dist[m] = dist[m - 1];
                    best[m] = best[m - 1];
                }
                dist[k] = d;
                best[k] = n;
                break;
            }
    }
    fail("no export named '%s'; the closest: %s, %s, %s (all of them: fantomio-probe help)", name,
         best[0].c_str(), best[1].c_str(), best[2].c_str());
}

/* ---- Output, gathered per command ----------------------------------------- */

std::string g_out;

__attribute__((format(printf, 1, 2))) void put(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n >= (int)sizeof buf) {
        std::vector<char> big((size_t)n + 1);
        va_start(ap, fmt);
        vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        g_out.append(big.data(), (size_t)n);
    } else if (n > 0) {
        g_out.append(buf, (size_t)n);
    }
}

/* What the command has gathered, to stdout. */
void flush_out()
{
    fwrite(g_out.data(), 1, g_out.size(), stdout);
    fflush(stdout);
    g_out.clear();
}

/* The code point of a well-formed UTF-8 sequence at p and its length; 0
   for anything else. */
int utf8_decode(const unsigned char *p, uint32_t *cp)
{
    uint32_t c = p[0], min;
    int n;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, c &= 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, c &= 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, c &= 0x07, min = 0x10000;
    else
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *cp = c;
    return n;
}

/* A JSON string in ASCII: UTF-8 as \u escapes, a byte that is not UTF-8
   as U+FFFD (the exact bytes go beside it); null for a null pointer. */
void put_json_string(const char *s)
{
    if (!s) {
        put("null");
        return;
    }
    g_out += '"';
    for (const unsigned char *p = (const unsigned char *)s; *p;) {
        uint32_t cp = *p;
        int len = 1;
        if (cp == '"' || cp == '\\') {
            put("\\%c", (char)cp);
            ++p;
            continue;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            g_out += (char)cp;
            ++p;
            continue;
        }
        if (cp >= 0x80 && !(len = utf8_decode(p, &cp)))
            cp = 0xFFFD, len = 1;
        if (cp >= 0x10000)
            put("\\u%04x\\u%04x", 0xD800 + ((cp - 0x10000) >> 10),
                0xDC00 + ((cp - 0x10000) & 0x3FF));
        else
            put("\\u%04x", cp);
        p += len;
    }
    g_out += '"';
}

/* A number JSON can hold; infinities and NaN as the strings "inf",
   "-inf" and "nan". */
void put_json_double(double d)
{
    if (isnan(d))
        put("\"nan\"");
    else if (isinf(d))
        put(d > 0 ? "\"inf\"" : "\"-inf\"");
    else
        put("%.17g", d);
}

uint64_t bits_of(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
uint32_t bits_of(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

void put_hex_bytes(const char *t, const char *sep)
{
    for (const char *p = t; *p; ++p)
        put("%s%02X", sep, (unsigned char)*p);
}

/* ---- The DLL ----------------------------------------------------------- */

HMODULE g_dll;
char g_dll_path[MAX_PATH]; /* the file actually loaded */

/* The system's text for an error, "%1" standing for path. */
std::string system_message(DWORD err, const char *path)
{
    char buf[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, err, 0, buf,
                   sizeof buf, 0);
    std::string m = buf;
    while (!m.empty() && isspace((unsigned char)m.back()))
        m.pop_back();
    for (size_t at; (at = m.find("%1")) != std::string::npos;)
        m.replace(at, 2, path);
    return m.empty() ? "no text for this error" : m;
}

/* Loads path: given with a folder, the full path is the one tried; a bare
   name goes through the loader's search. */
void load_dll(const char *path)
{
    g_dll = LoadLibraryA(path);
    if (g_dll) {
        if (!GetModuleFileNameA(g_dll, g_dll_path, sizeof g_dll_path))
            snprintf(g_dll_path, sizeof g_dll_path, "%s", path);
        return;
    }
    DWORD err = GetLastError();
    char tried[MAX_PATH];
    const char *where = "";
    if (strpbrk(path, "/\\:")) {
        if (!GetFullPathNameA(path, sizeof tried, tried, 0))
            snprintf(tried, sizeof tried, "%s", path);
    } else if (!SearchPathA(0, path, 0, sizeof tried, tried, 0)) {
        snprintf(tried, sizeof tried, "%s", path);
        where =
            " (looked for beside the probe, in the system folders, the current folder and PATH)";
    }
    fail_with(EXIT_DLL, "cannot load %s%s: %s (error %lu)", tried, where,
              system_message(err, tried).c_str(), err);
}

/* ---- Calls ---------------------------------------------------------------- */

/* A call ready to be made: the export, the name it is called by (its own
   or its alias), the argument texts and what they were read as. */
struct Call {
    const Export *e;
    const char *name;
    std::vector<const char *> texts;
    Arg args[3];
};

/* labels, if given, name the arguments in messages (set's "N" and "V");
   else they are named by the export and its declaration. */
Call prepare(const char *name, int argc, const char *const *argv, const char *const *labels = 0)
{
    Call c = {};
    c.e = find_export(name);
    if (!c.e)
        fail_no_export(name);
    c.name = name;
    const Export &e = *c.e;
    int nargs = (int)strlen(e.args);
    if (argc != nargs)
        fail("%s takes %d argument%s (%s), given %d", c.e->name, nargs, nargs == 1 ? "" : "s",
             nargs ? declaration(e).c_str() : "none", argc);
    for (int i = 0; i < nargs; ++i) {
        std::string who = labels ? labels[i] : std::string(c.e->name) + ": " + arg_name(e, i);
        parse_arg(who.c_str(), e.args[i], argv[i], &c.args[i]);
        c.texts.push_back(argv[i]);
    }
    return c;
}

/* An export with no argument or one channel number. */
Call prepare(const char *name) { return prepare(name, 0, 0); }
Call prepare(const char *name, int n)
{
    static const char *const CHANNELS[] = {"0", "1", "2", "3", "4"};
    return prepare(name, 1, &CHANNELS[n]);
}

struct Result {
    char kind;    /* the shape's result kind */
    uint32_t eax; /* integer, pointer */
    double d;     /* a double result, or the double behind a pointer */
    float f;      /* a single result, or the single behind a pointer */
    int popped;
};

Result invoke(const Call &c)
{
    const void *fn = (const void *)GetProcAddress(g_dll, c.name);
    if (!fn)
        fail_with(EXIT_DLL, "%s has no export %s", g_dll_path, c.name);
    uint32_t words[8];
    RawCall rc = {};
    rc.fn = fn;
    lay_out(*c.e, c.args, &rc, words);
    raw_call(&rc);

    Result r = {};
    r.kind = c.e->result;
    r.eax = rc.out_eax;
    r.popped = rc.popped;
    if (rc.fp_result) {
        long double x; /* already rounded to its type by the DLL: exact */
        memcpy(&x, rc.st0, 10);
        r.d = (double)x;
        r.f = (float)x;
    } else if (r.kind == 'P' && r.eax) {
        memcpy(&r.d, (const void *)(uintptr_t)r.eax, 8);
    } else if (r.kind == 'Q' && r.eax) {
        memcpy(&r.f, (const void *)(uintptr_t)r.eax, 4);
    }
    return r;
}

const char *text_of(const Result &r) { return (const char *)(uintptr_t)r.eax; }

/* ---- Values, as text and as JSON ------------------------------------------ */

void put_text_value(const char *t)
{
    if (!t) {
        put("null");
        return;
    }
    put("text \"");
    for (const char *p = t; *p; ++p) {
        unsigned char ch = (unsigned char)*p;
        if (ch == '"' || ch == '\\')
            put("\\%c", ch);
        else if (ch >= 32 && ch < 127)
            put("%c", ch);
        else
            put("\\x%02X", ch);
    }
    put("\" [%u bytes:", (unsigned)strlen(t));
    put_hex_bytes(t, " ");
    put("]");
}

void put_result(const Result &r)
{
    switch (r.kind) {
    case 'i': put("int %d [0x%08X]", (int)r.eax, r.eax); break;
    case 'd': put("double %.17g [0x%016llX]", r.d, (unsigned long long)bits_of(r.d)); break;
    case 'f': put("single %.9g [0x%08X]", (double)r.f, bits_of(r.f)); break;
    case 't': put_text_value(text_of(r)); break;
    case 'P':
        put("pointer 0x%08X -> ", r.eax);
        if (r.eax)
            put("double %.17g [0x%016llX]", r.d, (unsigned long long)bits_of(r.d));
        break;
    default:
        put("pointer 0x%08X -> ", r.eax);
        if (r.eax)
            put("single %.9g [0x%08X]", (double)r.f, bits_of(r.f));
    }
}

/* The fields of a typed value in JSON: "type", then "value" and "bits",
   "value" and "bytes" (texts) or "address" and "target" (pointers). */
void put_json_int(uint32_t v)
{
    put("\"type\":\"int\",\"value\":%d,\"bits\":\"0x%08X\"", (int)v, v);
}

/* bits apart from the value: a signalling NaN that passed through the
   x87 would come out quiet. */
void put_json_real(double d, uint64_t bits, bool single)
{
    put("\"type\":\"%s\",\"value\":", single ? "single" : "double");
    put_json_double(d);
    put(single ? ",\"bits\":\"0x%08llX\"" : ",\"bits\":\"0x%016llX\"", (unsigned long long)bits);
}

void put_json_text(const char *t)
{
    put("\"type\":\"text\",\"value\":");
    put_json_string(t);
    if (t) {
        put(",\"bytes\":\"");
        put_hex_bytes(t, "");
        put("\"");
    }
}

void put_json_result(const Result &r)
{
    switch (r.kind) {
    case 'i': put_json_int(r.eax); break;
    case 'd': put_json_real(r.d, bits_of(r.d), false); break;
    case 'f': put_json_real(r.f, bits_of(r.f), true); break;
    case 't': put_json_text(text_of(r)); break;
    default:
        put("\"type\":\"%s\",\"address\":\"0x%08X\",\"target\":",
            r.kind == 'P' ? "double*" : "single*", r.eax);
        if (!r.eax)
            put("null");
        else if (r.kind == 'P')
            put("{"), put_json_real(r.d, bits_of(r.d), false), put("}");
        else
            put("{"), put_json_real(r.f, bits_of(r.f), true), put("}");
    }
}

void put_json_arg(char kind, const Arg &a)
{
    uint64_t bits = (uint64_t)a.w[1] << 32 | a.w[0];
    double d;
    float f;
    memcpy(&d, &bits, 8);
    memcpy(&f, &a.w[0], 4);
    switch (kind) {
    case 'i': put_json_int(a.w[0]); break;
    case 'd': put_json_real(d, bits, false); break;
    case 'f': put_json_real(f, a.w[0], true); break;
    case 't': put_json_text(a.null ? 0 : (const char *)(uintptr_t)a.w[0]); break;
    default:
        put("\"type\":\"double*\",\"target\":");
        if (a.null)
            put("null");
        else
            put("{"), put_json_real(d, bits, false), put("}");
    }
}

/* A call and its result: "stdea(4) = int 777 [0x00000309]" and the
   family with the bytes popped; or one JSON object. */
void put_call(const Call &c, const Result &r, bool json)
{
    int want = expected_pop(*c.e);
    if (json) {
        put("{\"export\":");
        put_json_string(c.name);
        put(",\"family\":\"%s\",\"args\":[", family_name(*c.e));
        for (size_t i = 0; i < c.texts.size(); ++i) {
            put("%s{\"name\":\"%s\",\"text\":", i ? "," : "", arg_name(*c.e, (int)i).c_str());
            put_json_string(c.texts[i]);
            put(",");
            put_json_arg(c.e->args[i], c.args[i]);
            put("}");
        }
        put("],\"result\":{");
        put_json_result(r);
        put("},\"popped\":%d,\"popped_expected\":%d}", r.popped, want);
        return;
    }
    put("%s(", c.name);
    for (size_t i = 0; i < c.texts.size(); ++i)
        put("%s%s", i ? ", " : "", c.texts[i]);
    put(") = ");
    put_result(r);
    put("\n  %s, the callee popped %d bytes", family_name(*c.e), r.popped);
    if (r.popped != want)
        put(" (MISMATCH: the table says %d)", want);
}

/* ---- The device's channels ------------------------------------------------ */

/* A kind of channel: the exports that write, read and name it. */
struct Series {
    const char *kind, *label, *write, *read, *name;
    int channels;
};

const Series INPUTS[] = {
    {"ea", "analog input (integer)", 0, "stdea", "stdnea", 4},
    {"ead", "analog input (double)", 0, "stdead", "stdnead", 4},
    {"eb", "binary input", 0, "stdeb", "stdneb", 2},
};
const Series OUTPUTS[] = {
    {"sa", "analog output (integer)", "stdsa", "_crsa", "stdnsa", 1}, /* there is no stdrsa */
    {"sad", "analog output (double)", "stdsad", "stdrsad", "stdnsad", 1},
    {"sb", "relay", "stdsb", "stdrsb", "stdnsb", 4},
};
const int NINPUTS = 4 + 4 + 2;

/* The value of a channel, as the list shows it. */
void put_value(const Result &r, bool json)
{
    if (r.kind == 'i')
        put("%d", (int)r.eax);
    else if (json)
        put_json_double(r.d);
    else
        put("%.17g", r.d);
}

/* Rows of the list and of watch's text blocks. */
void put_row(const char *label, int n, const char *name, const Result &r)
{
    put("%-24s %-3d %-24s ", label, n, name);
    put_value(r, false);
    put("\n");
}

/* The channels of some series, as text rows or JSON objects. */
void put_channels(const Series *series, int count, bool json, bool &first)
{
    for (int k = 0; k < count; ++k) {
        const Series &s = series[k];
        for (int n = 0; n < s.channels; ++n) {
            const char *name = text_of(invoke(prepare(s.name, n)));
            Result v = invoke(prepare(s.read, n));
            if (!json) {
                put_row(s.label, n, name, v);
                continue;
            }
            put("%s{\"kind\":\"%s\",\"channel\":%d,\"name\":", first ? "" : ",", s.kind, n);
            put_json_string(name);
            put(",\"value\":");
            put_value(v, true);
            put("}");
            first = false;
        }
    }
}

const char TABLE_HEAD[] = "kind                     ch  name                     value\n";

/* ---- Commands ------------------------------------------------------------- */

enum class Format { text, csv, json };

struct Command {
    enum { LIST, WATCH, SET, GET, CALL, HELP } kind;
    Format format = Format::text;
    long interval = 1000, count = -1; /* watch: milliseconds; samples, -1 until interrupted */
    const Series *output = 0;         /* set, get: the output; get: 0 for all of them */
    Call write, read, name;           /* set: write; set, get: read back and name */
    Call call;                        /* call */
};

/* Takes the options of cmd from argv, moving the other arguments to the
   front; returns how many there are.  With leading, options are taken
   only before the first other argument (call's ARGS are texts). */
int take_options(const char *cmd, Command *c, int argc, const char **argv, bool leading)
{
    int kept = 0;
    bool done = false;
    for (int i = 0; i < argc; ++i) {
        const char *a = argv[i];
        if (done || strncmp(a, "--", 2) != 0) {
            argv[kept++] = a;
            done = leading;
            continue;
        }
        std::string opt = a;
        const char *value;
        if (size_t eq = opt.find('='); eq != std::string::npos) {
            value = a + eq + 1;
            opt.resize(eq);
        } else {
            value = i + 1 < argc ? argv[++i] : 0;
        }
        bool watch = c->kind == Command::WATCH;
        if (opt != "--format" && !(watch && (opt == "--interval" || opt == "--count")))
            fail("%s: unknown option '%s' (%s)", cmd, opt.c_str(),
                 watch ? "--interval MS, --count N, --format F" : "--format F");
        if (!value)
            fail("%s: %s needs a value", cmd, opt.c_str());
        std::string who = std::string(cmd) + ": " + opt;
        if (opt == "--interval") {
            c->interval = count_arg(who.c_str(), value, 10, 3600000, " ms");
        } else if (opt == "--count") {
            c->count = count_arg(who.c_str(), value, 1, 1000000000, "");
        } else if (!strcmp(value, "text") || !strcmp(value, "json") ||
                   (watch && !strcmp(value, "csv"))) {
            c->format = value[0] == 't'   ? Format::text
                        : value[0] == 'j' ? Format::json
                                          : Format::csv;
        } else {
            fail("%s: --format '%s' is not one of %s", cmd, value,
                 watch ? "text, csv, json" : "text, json");
        }
    }
    return kept;
}

const Series &output_of(const char *cmd, const char *kind)
{
    for (const Series &o : OUTPUTS)
        if (!strcmp(o.kind, kind))
            return o;
    fail("%s: '%s' is not an output (sa, sad or sb)", cmd, kind);
}

/* Reads one command, checking all that can be checked without the DLL. */
Command parse_command(const char *cmd, int argc, const char **argv)
{
    Command c;
    if (!strcmp(cmd, "list"))
        c.kind = Command::LIST;
    else if (!strcmp(cmd, "watch"))
        c.kind = Command::WATCH;
    else if (!strcmp(cmd, "set"))
        c.kind = Command::SET;
    else if (!strcmp(cmd, "get"))
        c.kind = Command::GET;
    else if (!strcmp(cmd, "call"))
        c.kind = Command::CALL;
    else if (!strcmp(cmd, "help"))
        c.kind = Command::HELP;
    else
        fail("unknown command '%s' (list, watch, set, get, call, help)", cmd);
    if (c.kind == Command::HELP) {
        if (argc)
            fail("help takes no arguments, given %d", argc);
        return c;
    }
    argc = take_options(cmd, &c, argc, argv, c.kind == Command::CALL);

    switch (c.kind) {
    case Command::LIST:
        if (argc)
            fail("list takes no arguments besides --format, given %d", argc);
        break;
    case Command::WATCH:
        /* "watch N" is "watch --count N". */
        if (argc > 1)
            fail("watch takes options and at most a count, given %d arguments", argc);
        if (argc == 1)
            c.count = count_arg("watch: count", argv[0], 1, 1000000000, "");
        break;
    case Command::SET: {
        if (argc != 3)
            fail("set takes 3 arguments (sa|sad|sb, N, V), given %d", argc);
        c.output = &output_of("set", argv[0]);
        static const char *const LABELS[] = {"set: N", "set: V"};
        c.write = prepare(c.output->write, 2, argv + 1, LABELS);
        c.read = prepare(c.output->read, 1, argv + 1, LABELS);
        c.name = prepare(c.output->name, 1, argv + 1, LABELS);
        break;
    }
    case Command::GET: {
        if (argc != 0 && argc != 2)
            fail("get takes 0 or 2 arguments (sa|sad|sb, N), given %d", argc);
        if (argc == 0)
            break;
        c.output = &output_of("get", argv[0]);
        static const char *const LABELS[] = {"get: N"};
        c.read = prepare(c.output->read, 1, argv + 1, LABELS);
        c.name = prepare(c.output->name, 1, argv + 1, LABELS);
        break;
    }
    default: /* call */
        if (argc < 1)
            fail("call: which export? (all of them: fantomio-probe help)");
        c.call = prepare(argv[0], argc - 1, argv + 1);
    }
    return c;
}

/* ---- list, set, get, call --------------------------------------------------- */

void run_list(const Command &c)
{
    bool json = c.format == Format::json, first = true;
    const char *title = text_of(invoke(prepare("stdtitre")));
    const char *detail = text_of(invoke(prepare("stddetail")));
    if (json) {
        put("{\"title\":");
        put_json_string(title);
        put(",\"detail\":");
        put_json_string(detail);
        put(",\"inputs\":[");
        put_channels(INPUTS, 3, true, first);
        put("],\"outputs\":[");
        first = true;
        put_channels(OUTPUTS, 3, true, first);
        put("]}\n");
        return;
    }
    put("%s\n%s\n\n%s", title, detail, TABLE_HEAD);
    put_channels(INPUTS, 3, false, first);
    put_channels(OUTPUTS, 3, false, first);
    put("%-24s %-3d %-24s %d (no such channel)\n", "analog input (integer)", 4, "\"\"",
        (int)invoke(prepare("stdea", 4)).eax);
}

/* An output read back: sad(0) "SA fictive" reads back double 12.5 [...]. */
void put_output(const Series &o, const Call &name, const Call &read, bool json)
{
    const char *n = text_of(invoke(name));
    Result r = invoke(read);
    if (json) {
        put("{\"kind\":\"%s\",\"channel\":%d,\"name\":", o.kind, (int)read.args[0].w[0]);
        put_json_string(n);
        put(",\"export\":\"%s\",\"result\":{", read.name);
        put_json_result(r);
        put("}}");
        return;
    }
    put("%s(%s) \"%s\" reads back ", o.kind, read.texts[0], n ? n : "");
    put_result(r);
    put("\n");
}

void run_set(const Command &c)
{
    bool json = c.format == Format::json;
    Result w = invoke(c.write);
    if (json)
        put("{\"write\":");
    put_call(c.write, w, json);
    put(json ? ",\"read\":" : "\n");
    put_output(*c.output, c.name, c.read, json);
    if (json)
        put("}\n");
}

void run_get(const Command &c)
{
    bool json = c.format == Format::json;
    if (json)
        put("{\"outputs\":[");
    if (c.output) {
        put_output(*c.output, c.name, c.read, json);
    } else {
        bool first = true;
        for (const Series &o : OUTPUTS)
            for (int n = 0; n < o.channels; ++n) {
                if (json && !first)
                    put(",");
                put_output(o, prepare(o.name, n), prepare(o.read, n), json);
                first = false;
            }
    }
    if (json)
        put("]}\n");
}

void run_call(const Command &c)
{
    put_call(c.call, invoke(c.call), c.format == Format::json);
    put("\n");
}

/* ---- watch ------------------------------------------------------------------ */

/* One sample of every input, and the local time it was taken at. */
struct Sample {
    SYSTEMTIME time;
    const char *names[NINPUTS];
    Result values[NINPUTS];
};

bool same_second(const SYSTEMTIME &a, const SYSTEMTIME &b)
{
    return a.wSecond == b.wSecond && a.wMinute == b.wMinute && a.wHour == b.wHour &&
           a.wDay == b.wDay && a.wMonth == b.wMonth && a.wYear == b.wYear;
}

/* The inputs, read within one second of the clock: the clock channels
   then agree with the sample's time to the second.  A sample that
   straddles a second is taken again. */
Sample take_sample(const std::vector<Call> &names, const std::vector<Call> &reads)
{
    Sample s;
    for (int tries = 0; tries < 3; ++tries) {
        SYSTEMTIME after;
        GetLocalTime(&s.time);
        for (int i = 0; i < NINPUTS; ++i)
            s.values[i] = invoke(reads[(size_t)i]);
        GetLocalTime(&after);
        if (same_second(s.time, after))
            break;
    }
    for (int i = 0; i < NINPUTS; ++i)
        s.names[i] = text_of(invoke(names[(size_t)i]));
    return s;
}

void put_time(const SYSTEMTIME &t)
{
    put("%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
        t.wSecond, t.wMilliseconds);
}

void put_sample(const Sample &s, Format f)
{
    if (f == Format::text) {
        put_time(s.time);
        put("\n%s", TABLE_HEAD);
        int i = 0;
        for (const Series &in : INPUTS)
            for (int n = 0; n < in.channels; ++n, ++i)
                put_row(in.label, n, s.names[i], s.values[i]);
        return;
    }
    if (f == Format::csv) {
        put_time(s.time);
        for (const Result &v : s.values) {
            put(",");
            put_value(v, false);
        }
        put("\n");
        return;
    }
    put("{\"time\":\"");
    put_time(s.time);
    put("\"");
    int i = 0;
    for (const Series &in : INPUTS) {
        put(",\"%s\":[", in.kind);
        for (int n = 0; n < in.channels; ++n, ++i) {
            put(n ? "," : "");
            put_value(s.values[i], true);
        }
        put("]");
    }
    put("}\n");
}

/* In-place redraw needs a console that takes virtual-terminal sequences.
   Wine's console takes the mode and reports it set, but writes the
   sequences out as text; there, as on older consoles and when stdout is a
   pipe or a file, each sample follows the last. */
HANDLE g_console;
DWORD g_console_mode;

BOOL WINAPI restore_console(DWORD)
{
    SetConsoleMode(g_console, g_console_mode);
    return FALSE;
}

bool start_redraw()
{
    const DWORD VT = ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode, now;
    if (!GetConsoleMode(h, &mode))
        return false;
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return false;
    if (!(mode & VT) && !SetConsoleMode(h, mode | VT))
        return false;
    if (!GetConsoleMode(h, &now) || !(now & VT)) {
        SetConsoleMode(h, mode);
        return false;
    }
    g_console = h;
    g_console_mode = mode;
    SetConsoleCtrlHandler(restore_console, TRUE);
    return true;
}

long long elapsed_ms(const LARGE_INTEGER &start, const LARGE_INTEGER &freq)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - start.QuadPart) * 1000 / freq.QuadPart;
}

void run_watch(const Command &c)
{
    std::vector<Call> names, reads;
    for (const Series &in : INPUTS)
        for (int n = 0; n < in.channels; ++n) {
            names.push_back(prepare(in.name, n));
            reads.push_back(prepare(in.read, n));
        }
    bool redraw = c.format == Format::text && start_redraw();
    const int lines = 2 + NINPUTS; /* time, heading, one row per input */
    if (c.format == Format::csv) {
        put("time");
        for (const Series &in : INPUTS)
            for (int n = 0; n < in.channels; ++n)
                put(",%s%d", in.kind, n);
        put("\n");
    }
    /* Samples on a grid of the interval from the first; one that comes
       too late for its place takes the next free one. */
    LARGE_INTEGER freq, start;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    long long next = 0;
    for (long i = 0; c.count < 0 || i < c.count; ++i) {
        for (long long now; i > 0 && (now = elapsed_ms(start, freq)) < next;)
            Sleep((DWORD)(next - now));
        Sample s = take_sample(names, reads);
        if (i > 0 && redraw)
            put("\x1b[%dA\x1b[J", lines); /* up to the block's start, clear below */
        else if (i > 0 && c.format == Format::text)
            put("\n");
        put_sample(s, c.format);
        flush_out();
        next = (elapsed_ms(start, freq) / c.interval + 1) * c.interval;
    }
    if (redraw) {
        SetConsoleMode(g_console, g_console_mode);
        SetConsoleCtrlHandler(restore_console, FALSE);
    }
}

/* ---- help and version ------------------------------------------------------- */

void put_usage()
{
    put("usage: fantomio-probe [--dll PATH] [COMMAND [+ COMMAND ...]]\n"
        "       fantomio-probe -h|--help   this text and every export\n"
        "       fantomio-probe -V|--version   the probe's version and the DLL's\n"
        "Commands (list is the default):\n"
        "  list [--format text|json]\n"
        "      title, detail, every channel with its name and current value, every\n"
        "      output read back\n"
        "  watch [--interval MS] [--count N] [--format text|csv|json]\n"
        "      the inputs every MS milliseconds (1000; 10 to 3600000), N times (1 to\n"
        "      1000000000; \"watch N\" for short) or until interrupted.  text redraws\n"
        "      in place on a console that can, else each sample follows the last\n"
        "      under its time; csv: a header, then the local time and every input;\n"
        "      json: one object per sample\n"
        "  set [--format text|json] sa|sad|sb N V\n"
        "      write an output and read it back\n"
        "  get [--format text|json] [sa|sad|sb N]\n"
        "      read an output back (all of them without arguments)\n"
        "  call [--format text|json] NAME ARGS...\n"
        "      call an export by name (or alias) and show its result and the bytes\n"
        "      it popped; options go before NAME, ARGS are taken as they stand\n"
        "  help\n"
        "      this text\n"
        "Commands joined by \"+\" run in one process: call stdsad 0 12.5 + call stdrsad 0\n"
        "json output is one object per line.\n"
        "Arguments: integers in decimal or 0x hex; doubles and singles as C reads them\n"
        "(3.5, -1e300, inf, nan, 0x1p-3) or as bits \"#hex\"; texts as given, \"(null)\"\n"
        "for a null pointer; psad's pointer as the double it points to, or \"(null)\".\n"
        "The DLL: --dll PATH, else FANTOMIO_DLL, else FANTOMIO.dll.\n"
        "Exit status: 0 done; 1 the DLL could not be loaded or lacks an export that\n"
        "a command calls; 2 bad usage (then nothing is written to standard output).\n\n");
    put("%-20s %-9s %-36s %s\n", "export", "family", "arguments -> result", "popped");
    static const char *const RESULT[] = {"i", "int",  "d", "double",  "f", "single",
                                         "t", "text", "P", "double*", "Q", "single*"};
    for (const Export &e : EXPORTS) {
        const char *res = "";
        for (int i = 0; i < 12; i += 2)
            if (RESULT[i][0] == e.result)
                res = RESULT[i + 1];
        char sig[64];
        snprintf(sig, sizeof sig, "(%s) -> %s", declaration(e).c_str(), res);
        std::string alias = alias_of(e);
        put("%-20s %-9s %-36s %d%s%s\n", e.name, family_name(e), sig, expected_pop(e),
            alias.empty() ? "" : "  alias ", alias.c_str());
    }
}

/* The probe's version, and the file version from the loaded DLL's
   version resource. */
void put_version()
{
    put("fantomio-probe %s\n", PROBE_VERSION);
    DWORD handle = 0, size = GetFileVersionInfoSizeA(g_dll_path, &handle);
    std::vector<char> info(size ? size : 1);
    VS_FIXEDFILEINFO *fixed = 0;
    UINT len = 0;
    if (size && GetFileVersionInfoA(g_dll_path, 0, size, info.data()) &&
        VerQueryValueA(info.data(), "\\", (void **)&fixed, &len) && len >= sizeof *fixed)
        put("%s file version %lu.%lu.%lu.%lu\n", g_dll_path, fixed->dwFileVersionMS >> 16,
            fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
            fixed->dwFileVersionLS & 0xFFFF);
    else
        put("%s has no version resource\n", g_dll_path);
}

void run(const Command &c)
{
    switch (c.kind) {
    case Command::LIST: run_list(c); break;
    case Command::WATCH: run_watch(c); break;
    case Command::SET: run_set(c); break;
    case Command::GET: run_get(c); break;
    case Command::CALL: run_call(c); break;
    default: put_usage();
    }
    flush_out();
}

}   // namespace

int main(int argc, char **argv)
{
    const char *path = getenv("FANTOMIO_DLL");
    bool help = false, version = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char *a = argv[i];
        if (!strcmp(a, "--dll")) {
            if (++i == argc)
                fail("--dll needs a path");
            path = argv[i];
        } else if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            help = true;
        } else if (!strcmp(a, "-V") || !strcmp(a, "--version")) {
            version = true;
        } else {
            fail("unknown option '%s' (--dll PATH, -h, --help, -V, --version)", a);
        }
    }
    if (help) {
        put_usage();
        flush_out();
        return 0;
    }

    /* Commands separated by "+", all read before any runs. */
    std::vector<Command> commands;
    if (!version && i == argc)
        commands.push_back(parse_command("list", 0, 0));
    while (!version && i < argc) {
        int j = i + 1;
        while (j < argc && strcmp(argv[j], "+") != 0)
            ++j;
        commands.push_back(parse_command(argv[i], j - i - 1, (const char **)argv + i + 1));
        i = j + 1;
        if (j + 1 == argc)
            fail("a command is missing after the last \"+\"");
    }

    bool dll = version;
    for (const Command &c : commands)
        dll = dll || c.kind != Command::HELP;
    if (dll)
        load_dll(path ? path : "FANTOMIO.dll");
    if (version) {
        put_version();
        flush_out();
    }
    for (const Command &c : commands)
        run(c);
    if (g_dll)
        FreeLibrary(g_dll);
    return 0;
}
