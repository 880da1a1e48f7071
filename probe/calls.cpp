// Calls an export of the loaded DLL by name, with arguments given as text, and prints the call
// with its result as text or JSON. prepare finds the export in the table and reads the arguments,
// invoke places them in registers and stack words and makes the raw call, and put_call prints
// both. The module handle and its path are shared state set by load_dll, which has to run before
// invoke. A Call and a Result hold pointers rather than copies of texts, so printing must come
// before unload_dll.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/calls.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string_view>

#include "probe/output.h"
#include "probe/rawcall.h"

// The path the loader reports for the module, or the one given if it reports none; used in
// messages.
char g_dll_path[MAX_PATH];

namespace {

HMODULE g_dll;

/* The name argument k is declared with: "VALEUR" for sad's second. */
std::string arg_name(const Export &e, int k)
{
    std::vector<std::string> names = table_view::argument_names(e);
    return k < (int)names.size() ? names[k] : "?";
}

/* Edits from a to b, letter case aside. */
size_t distance(std::string_view a, std::string_view b)
{
    // row[j] is the number of edits from the part of a read so far to the first j letters of b.
    // One row is enough, as each is made from the one before: "sad" to "SAT" comes to 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's entry at j - 1, which row[j - 1] no longer holds once it has
        // been overwritten.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            bool same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
            // The cheapest of dropping a letter, adding one, or going on diagonally, which is free
            // when the letters match.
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
    for (const Export &e : table_view::EXPORTS) {
        names.push_back(e.name);
        if (std::string a = table_view::alias_of(e); !a.empty())
            names.push_back(a);
    }
    std::string best[3];
    // Unfilled places hold the largest distance, so any name beats them. The strict comparison
    // below leaves ties in table order: distances 4, 2, 2 end up as second, third, first.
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

/* The registers and stack words of a call of e, words[0] nearest the
   return address. */
void lay_out(const Export &e, const Arg *args, RawCall *c, uint32_t *words)
{
    // Two words for each of up to four arguments; the second stays 0 for a kind that needs only
    // one.
    uint32_t argw[4][2] = {}, regs[3];
    for (int i = 0; e.args[i]; ++i) {
        if (e.args[i] == 'p')
            argw[i][0] = args[i].null ? 0 : (uint32_t)(uintptr_t)args[i].pointee;
        else
            argw[i][0] = args[i].w[0], argw[i][1] = args[i].w[1];
    }
    c->nwords = (uint32_t)shapes::lay_out(e.family, e.args, argw, regs, words);
    // shapes::lay_out fills regs in the order eax, edx, ecx.
    c->eax = regs[0];
    c->edx = regs[1];
    c->ecx = regs[2];
    // The buffer belongs to the caller and is only referred to here, so it has to outlive
    // raw_call.
    c->words = words;
    c->fp_result = shapes::floating(e.result);
}

const char *word_of(char kind) { return shapes::kind(kind).reference; }

void put_text_value(const char *t)
{
    if (!t) {
        put("null");
        return;
    }
    put("%s \"", word_of('t'));
    for (const char *p = t; *p; ++p) {
        unsigned char ch = (unsigned char)*p;
        // Quotes and backslashes are escaped and bytes outside printable ASCII become hex, so byte
        // 0xE9 shows as \xE9. The raw bytes follow in brackets.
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

/* The fields of a typed value in JSON: "type", then "value" and "bits",
   "value" and "bytes" (texts) or "address" and "target" (pointers). */
void put_json_int(uint32_t v)
{
    put("\"type\":\"%s\",\"value\":%d,\"bits\":\"0x%08X\"", word_of('i'), (int)v, v);
}

/* bits apart from the value: a signalling NaN that passed through the
   x87 would come out quiet. */
void put_json_real(double d, uint64_t bits, bool single)
{
    put("\"type\":\"%s\",\"value\":", word_of(single ? 'f' : 'd'));
    put_json_double(d);
    // Eight hex digits for a single, sixteen for a double, with leading zeros.
    put(single ? ",\"bits\":\"0x%08llX\"" : ",\"bits\":\"0x%016llX\"", (unsigned long long)bits);
}

void put_json_text(const char *t)
{
    put("\"type\":\"%s\",\"value\":", word_of('t'));
    put_json_string(t);
    if (t) {
        put(",\"bytes\":\"");
        put_hex_bytes(t, "");
        put("\"");
    }
}

void put_json_arg(char kind, const Arg &a)
{
    // The low word comes first: 1.0 is w[0] = 0 and w[1] = 0x3FF00000. A single lies in w[0]
    // alone.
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
        put("\"type\":\"%s\",\"target\":", word_of(kind));
        if (a.null)
            put("null");
        else
            put("{"), put_json_real(d, bits, false), put("}");
    }
}

}   // namespace

/* ---- The DLL ----------------------------------------------------------- */

bool dll_file(const char *path, char out[MAX_PATH])
{
    // A slash, backslash or colon marks a path, resolved against the current folder. A bare name
    // is looked up along the system's search path instead. out is meaningful only when the result
    // is true.
    if (strpbrk(path, "/\\:"))
        return GetFullPathNameA(path, MAX_PATH, out, 0) > 0;
    return SearchPathA(0, path, 0, MAX_PATH, out, 0) > 0;
}

void load_dll(const char *path)
{
    /* A path with a folder is made full: the loader would search for a
       relative one (beside the probe first). */
    char full[MAX_PATH];
    // full is filled by dll_file within the condition and used only if that succeeded; a bare name
    // goes to the loader as it is.
    g_dll = LoadLibraryA(strpbrk(path, "/\\:") && dll_file(path, full) ? full : path);
    if (g_dll) {
        if (!GetModuleFileNameA(g_dll, g_dll_path, sizeof g_dll_path))
            snprintf(g_dll_path, sizeof g_dll_path, "%s", path);
        return;
    }
    // Read first, because the calls made below to find the path can replace the last error.
    DWORD err = GetLastError();
    char tried[MAX_PATH];
    const char *where = "";
    if (!dll_file(path, tried)) {
        snprintf(tried, sizeof tried, "%s", path);
        if (!strpbrk(path, "/\\:"))
            where = " (looked for beside the probe, in the system folders, the current folder "
                    "and PATH)";
    }
    fail_with(EXIT_FAILED, "cannot load %s%s: %s (error %lu)", tried, where,
              system_message(err, tried).c_str(), err);
}

void unload_dll()
{
    if (g_dll)
        FreeLibrary(g_dll);
}

// Null when the DLL lacks the export; entry ends the probe in that case.
const void *find_entry(const char *name) { return (const void *)GetProcAddress(g_dll, name); }

const void *entry(const char *name)
{
    const void *fn = find_entry(name);
    if (!fn)
        fail_with(EXIT_FAILED, "%s has no export %s", g_dll_path, name);
    return fn;
}

/* ---- Calls ---------------------------------------------------------------- */

std::string declaration(const Export &e)
{
    std::string d;
    for (int i = 0; e.args[i]; ++i)
        d += (i ? ", " : "") + std::string(shapes::kind(e.args[i]).probe) + arg_name(e, i);
    return d;
}

Call prepare(const char *name, int argc, const char *const *argv, const char *const *labels)
{
    // The order matters: the name is looked up first, then the count is checked, so that the loop
    // finds an argv entry for each letter of e.args.
    Call c = {};
    c.e = table_view::find(name);
    if (!c.e)
        fail_no_export(name);
    c.name = name;
    const Export &e = *c.e;
    int nargs = (int)strlen(e.args);
    if (argc != nargs)
        fail("%s takes %d argument%s (%s), given %d", c.e->name, nargs, nargs == 1 ? "" : "s",
             nargs ? declaration(e).c_str() : "none", argc);
    for (int i = 0; i < nargs; ++i) {
        // labels, when given, replace the usual "export: argument" in messages about a bad value.
        std::string who = labels ? labels[i] : std::string(c.e->name) + ": " + arg_name(e, i);
        parse_arg(who.c_str(), e.args[i], argv[i], &c.args[i]);
        c.texts.push_back(argv[i]);
    }
    return c;
}

Call prepare(const char *name) { return prepare(name, 0, 0); }

Call prepare(const char *name, int n)
{
    // Static because the Call keeps a pointer to the text. Four bytes hold the longest, "255" and
    // its terminator, and each is written on first use.
    static char texts[256][4];
    if (n < 0 || n >= 256)
        fail_with(EXIT_FAILED, "channel %d: beyond the probe's 256", n);
    if (!texts[n][0])
        snprintf(texts[n], sizeof texts[n], "%d", n);
    const char *text = texts[n];
    return prepare(name, 1, &text);
}

Result invoke(const Call &c)
{
    // Room for four arguments of two words each, the most that lay_out gathers.
    uint32_t words[8];
    RawCall rc = {};
    rc.fn = entry(c.name);
    lay_out(*c.e, c.args, &rc, words);
    raw_call(&rc);

    Result r = {};
    r.kind = c.e->result;
    r.eax = rc.out_eax;
    r.popped = rc.popped;
    if (rc.fp_result) {
        long double x; /* already rounded to its type by the DLL: exact */
        // st0 holds the ten bytes of an x87 register, fewer than a long double occupies in memory,
        // so just ten are copied. Both d and f are set, and the printers choose by kind.
        memcpy(&x, rc.st0, 10);
        r.d = (double)x;
        r.f = (float)x;
    } else if (r.kind == 'P' && r.eax) {
        // The target is read right after the call, so what is printed later is its value at that
        // moment. A null pointer is not followed, and the printers test eax for it.
        memcpy(&r.d, (const void *)(uintptr_t)r.eax, 8);
    } else if (r.kind == 'Q' && r.eax) {
        memcpy(&r.f, (const void *)(uintptr_t)r.eax, 4);
    }
    return r;
}

// Meaningful only for a result of kind 't'. Nothing is copied: the pointer is the one the callee
// returned.
const char *text_of(const Result &r) { return (const char *)(uintptr_t)r.eax; }

/* ---- Values, as text and as JSON ------------------------------------------ */

void put_result(const Result &r)
{
    const char *w = word_of(r.kind);
    switch (r.kind) {
    case 'i': put("%s %d [0x%08X]", w, (int)r.eax, r.eax); break;
    // 17 digits for a double and 9 for a single are enough to read the same value back.
    case 'd': put("%s %.17g [0x%016llX]", w, r.d, (unsigned long long)bits_of(r.d)); break;
    case 'f': put("%s %.9g [0x%08X]", w, (double)r.f, bits_of(r.f)); break;
    case 't': put_text_value(text_of(r)); break;
    case 'P':
        put("pointer 0x%08X -> ", r.eax);
        if (r.eax)
            put("%s %.17g [0x%016llX]", word_of('d'), r.d, (unsigned long long)bits_of(r.d));
        break;
    default:
        put("pointer 0x%08X -> ", r.eax);
        if (r.eax)
            put("%s %.9g [0x%08X]", word_of('f'), (double)r.f, bits_of(r.f));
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
        put("\"type\":\"%s\",\"address\":\"0x%08X\",\"target\":", word_of(r.kind), r.eax);
        if (!r.eax)
            put("null");
        else if (r.kind == 'P')
            put("{"), put_json_real(r.d, bits_of(r.d), false), put("}");
        else
            put("{"), put_json_real(r.f, bits_of(r.f), true), put("}");
    }
}

void put_call(const Call &c, const Result &r, bool json)
{
    // The bytes the callee should have taken off the stack, from the family and argument kinds.
    // JSON gives this beside the real count; text mentions it only when the two differ.
    int want = shapes::popped(c.e->family, c.e->args);
    const char *family = table_view::family_word(c.e->family);
    if (json) {
        put("{\"export\":");
        put_json_string(c.name);
        put(",\"family\":\"%s\",\"args\":[", family);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            // JSON gives each argument twice: as typed, under "text", and as it was read. The text
            // form below repeats only what was typed.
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
    put("\n  %s, the callee popped %d bytes", family, r.popped);
    if (r.popped != want)
        put(" (MISMATCH: the table says %d)", want);
}
