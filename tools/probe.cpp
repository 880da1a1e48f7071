/*
 * fantomio-probe: a console tool for host authors.  It loads FANTOMIO.dll as
 * any host would and shows the device, or calls any export by name with the
 * signature and convention that the export table gives it.
 *
 *   fantomio-probe [--dll PATH] [COMMAND [+ COMMAND ...]]
 *     list               title, detail, every channel with its name and
 *                        current value, every output read back (default)
 *     watch [COUNT]      the inputs, refreshed in place once a second,
 *                        COUNT times or until interrupted
 *     set sa|sad|sb N V  write an output and read it back
 *     get [sa|sad|sb N]  read an output back (all of them without arguments)
 *     call NAME ARGS...  call an export and show its result
 *     help               this text and every export with its signature
 * Commands joined by "+" run in one process, so that what one writes the
 * next reads back: "call stdsad 0 12.5 + call stdrsad 0".
 *
 * Arguments of "call": integers in decimal or 0x hex; doubles and singles as
 * C reads them (3.5, -1e300, inf, nan, 0x1p-3) or as a bit pattern "#hex";
 * texts as given, "(null)" for a null pointer; psad's pointer as the double
 * it points to, or "(null)".
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <windows.h>

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rawcall.h"
#include "table.h"

namespace {

/* ---- What the table says ----------------------------------------------- */

/* Per shape: argument kinds in declaration order (i integer, d double,
   f single, t text, p pointer to double), result kind (i, d, f, t, P
   pointer to double, Q pointer to single) and the arguments as a host
   author declares them. */
struct Shape {
    const char *name, *args;
    char result;
    const char *decl;
};

const Shape SHAPES[] = {
    {"I_I", "i", 'i', "int N"},
    {"T_I", "i", 't', "int N"},
    {"D_I", "i", 'd', "int N"},
    {"I_II", "ii", 'i', "int N, int VALUE"},
    {"D_ID", "id", 'd', "int N, double VALEUR"},
    {"T_V", "", 't', ""},
    {"D_D", "d", 'd', "double X"},
    {"T_D", "d", 't', "double X"},
    {"D_DD", "dd", 'd', "double X, double VALUE"},
    {"S_I", "i", 'f', "int N"},
    {"S_IS", "if", 'f', "int N, single VAL"},
    {"PD_I", "i", 'P', "int N"},
    {"PD_IP", "ip", 'P', "int N, double *VALEUR"},
    {"PS_I", "i", 'Q', "int N"},
    {"V_T", "t", 't', "text X"},
    {"N_T", "t", 't', "text X"},
    {"V_TT", "tt", 't', "text X, text VALUE"},
};

struct Export {
    const char *shape, *family, *name;
};

const Export EXPORTS[] = {
#define FANTOMIO_E(shape, fam, name, op) {#shape, #fam, #name},
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

const int NEXPORTS = (int)(sizeof EXPORTS / sizeof EXPORTS[0]);

const Shape &shape_of(const Export &e)
{
    for (const Shape &s : SHAPES)
        if (!strcmp(s.name, e.shape))
            return s;
    fprintf(stderr, "fantomio-probe: unknown shape %s\n", e.shape);
    exit(3);
}

const char *family_name(const char *f)
{
    return !strcmp(f, "REG") ? "register" : !strcmp(f, "STD") ? "stdcall" : "cdecl";
}

int stack_bytes(char kind) { return kind == 'd' ? 8 : 4; }
bool is_fp(char kind) { return kind == 'd' || kind == 'f'; }

/* Bytes the callee pops: every argument in stdcall, the floating-point
   ones in the register family, none in cdecl. */
int expected_pop(const Export &e)
{
    if (!strcmp(e.family, "CDC"))
        return 0;
    int n = 0;
    for (const char *a = shape_of(e).args; *a; ++a)
        if (!strcmp(e.family, "STD") || is_fp(*a))
            n += stack_bytes(*a);
    return n;
}

/* The type word of a kind in the decorated aliases. */
const char *type_word(char kind)
{
    switch (kind) {
    case 'i': return "LONGINT";
    case 'd': return "DOUBLE";
    case 'f': return "SINGLE";
    default: return "PCHAR";
    }
}

/* The decorated alias of a "_c" name: "_csad" is
   "P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE"; "" for the other names. */
void alias_of(const Export &e, char *out, size_t size)
{
    out[0] = 0;
    if (strncmp(e.name, "_c", 2) != 0)
        return;
    const Shape &s = shape_of(e);
    size_t n = (size_t)snprintf(out, size, "P$FANTOMIO_");
    for (const char *p = e.name + 1; *p && n + 1 < size; ++p)
        out[n++] = (char)toupper((unsigned char)*p);
    out[n] = 0;
    for (const char *a = s.args; *a; ++a)
        n += (size_t)snprintf(out + n, size - n, "$%s", type_word(*a));
    snprintf(out + n, size - n, "$$%s", type_word(s.result));
}

/* An export by its name or its alias. */
const Export *find_export(const char *name)
{
    char alias[96];
    for (const Export &e : EXPORTS) {
        alias_of(e, alias, sizeof alias);
        if (!strcmp(e.name, name) || !strcmp(alias, name))
            return &e;
    }
    return 0;
}

/* ---- The call ------------------------------------------------------------ */


HMODULE g_dll;

/* An error in what the user asked: a message and exit code 2. */
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "fantomio-probe: ");
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\n");
    va_end(ap);
    exit(2);
}

/* One argument as the call passes it. */
struct Arg {
    uint32_t w[2];   /* the value's words: an integer, a pointer, single or double bits */
    double pointee;  /* psad: the double pointed to */
};

bool parse_bits(const char *s, int digits, uint64_t *out)
{
    if (s[0] != '#' || (int)strlen(s + 1) != digits)
        return false;
    char *end;
    errno = 0;
    *out = strtoull(s + 1, &end, 16);
    return !errno && !*end;
}

void parse_arg(const Export &e, char kind, const char *s, Arg *a)
{
    char *end;
    errno = 0;
    if (kind == 'i') {
        bool hex = (s[0] == '0' || (s[0] == '-' && s[1] == '0')) && strchr("xX", s[s[0] == '-' ? 2 : 1]);
        long long v = strtoll(s, &end, hex ? 16 : 10);
        if (!*s || *end || errno || v < INT32_MIN || v > (long long)UINT32_MAX)
            fail("%s: '%s' is not a 32-bit integer", e.name, s);
        a->w[0] = (uint32_t)v;
    } else if (kind == 'd' || kind == 'p') {
        uint64_t b;
        double d;
        if (kind == 'p' && !strcmp(s, "(null)")) {
            a->w[0] = 0;
            return;
        }
        if (parse_bits(s, 16, &b)) {
            memcpy(&d, &b, 8);
        } else {
            d = strtod(s, &end);
            if (!*s || *end)
                fail("%s: '%s' is not a double", e.name, s);
            memcpy(&b, &d, 8);
        }
        if (kind == 'p') {
            a->pointee = d;
            a->w[0] = (uint32_t)(uintptr_t)&a->pointee;
        } else {
            a->w[0] = (uint32_t)b;
            a->w[1] = (uint32_t)(b >> 32);
        }
    } else if (kind == 'f') {
        uint64_t b;
        if (!parse_bits(s, 8, &b)) {
            float f = strtof(s, &end);
            if (!*s || *end)
                fail("%s: '%s' is not a single", e.name, s);
            uint32_t u;
            memcpy(&u, &f, 4);
            b = u;
        }
        a->w[0] = (uint32_t)b;
    } else {   /* text */
        a->w[0] = !strcmp(s, "(null)") ? 0 : (uint32_t)(uintptr_t)s;
    }
}

struct Result {
    char kind;      /* the shape's result kind */
    uint32_t eax;   /* integer, pointer */
    double d;       /* a double result, or the double behind a pointer */
    float f;        /* a single result, or the single behind a pointer */
    int popped;
};

/* Calls the export named name (e's name or its alias) with argument texts
   argv[0..argc): the arguments laid out by the rules of e's family, the
   result taken from EAX or ST(0). */
Result invoke(const Export &e, const char *name, int argc, const char *const *argv)
{
    const Shape &s = shape_of(e);
    int nargs = (int)strlen(s.args);
    if (argc != nargs)
        fail("%s takes %d argument%s (%s), given %d", e.name, nargs, nargs == 1 ? "" : "s",
             nargs ? s.decl : "none", argc);
    const void *fn = (const void *)GetProcAddress(g_dll, name);
    if (!fn)
        fail("FANTOMIO.dll has no export %s", name);

    Arg args[3] = {};
    for (int i = 0; i < nargs; ++i)
        parse_arg(e, s.args[i], argv[i], &args[i]);

    /* Stack words with words[0] nearest the return address. */
    uint32_t words[8];
    uint32_t regs[3] = {0, 0, 0};
    int nw = 0, nr = 0;
    bool reg = !strcmp(e.family, "REG");
    if (reg) {
        /* Integers and pointers in EAX, EDX, ECX; floating-point arguments
           pushed in declaration order, so the last lies nearest. */
        for (int i = nargs - 1; i >= 0; --i)
            if (is_fp(s.args[i]))
                for (int k = 0; k < stack_bytes(s.args[i]) / 4; ++k)
                    words[nw++] = args[i].w[k];
        for (int i = 0; i < nargs; ++i)
            if (!is_fp(s.args[i]))
                regs[nr++] = args[i].w[0];
    } else {
        for (int i = 0; i < nargs; ++i)
            for (int k = 0; k < stack_bytes(s.args[i]) / 4; ++k)
                words[nw++] = args[i].w[k];
    }

    RawCall c = {};
    c.fn = fn;
    c.eax = regs[0];
    c.edx = regs[1];
    c.ecx = regs[2];
    c.nwords = (uint32_t)nw;
    c.words = words;
    c.fp_result = s.result == 'd' || s.result == 'f';
    raw_call(&c);

    Result r = {};
    r.kind = s.result;
    r.eax = c.out_eax;
    r.popped = c.popped;
    if (c.fp_result) {
        long double x;   /* already rounded to its type by the DLL: exact */
        memcpy(&x, c.st0, 10);
        r.d = (double)x;
        r.f = (float)x;
    } else if (s.result == 'P' && r.eax) {
        memcpy(&r.d, (const void *)(uintptr_t)r.eax, 8);
    } else if (s.result == 'Q' && r.eax) {
        memcpy(&r.f, (const void *)(uintptr_t)r.eax, 4);
    }
    return r;
}

Result invoke(const char *name, int argc, const char *const *argv)
{
    const Export *e = find_export(name);
    if (!e)
        fail("no export named '%s' (the list: fantomio-probe help)", name);
    return invoke(*e, name, argc, argv);
}

/* Shorthands for the fixed calls of list, watch, set and get. */
const char *text_of(const char *name, int n)
{
    char a[16];
    snprintf(a, sizeof a, "%d", n);
    const char *argv[] = {a};
    return (const char *)(uintptr_t)invoke(name, 1, argv).eax;
}
int int_of(const char *name, int n)
{
    char a[16];
    snprintf(a, sizeof a, "%d", n);
    const char *argv[] = {a};
    return (int)invoke(name, 1, argv).eax;
}
double double_of(const char *name, int n)
{
    char a[16];
    snprintf(a, sizeof a, "%d", n);
    const char *argv[] = {a};
    return invoke(name, 1, argv).d;
}

/* ---- Printing ------------------------------------------------------------ */

uint64_t bits_of(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
uint32_t bits_of(float f) { uint32_t b; memcpy(&b, &f, 4); return b; }

void print_text(const char *t)
{
    if (!t) {
        printf("null");
        return;
    }
    size_t n = strlen(t);
    printf("text \"");
    for (size_t i = 0; i < n; ++i) {
        unsigned char ch = (unsigned char)t[i];
        if (ch == '"' || ch == '\\')
            printf("\\%c", ch);
        else if (ch >= 32 && ch < 127)
            putchar(ch);
        else
            printf("\\x%02X", ch);
    }
    printf("\" [%u bytes:", (unsigned)n);
    for (size_t i = 0; i < n; ++i)
        printf(" %02X", (unsigned char)t[i]);
    printf("]");
}

void print_result(const Result &r)
{
    switch (r.kind) {
    case 'i': printf("int %d [0x%08X]", (int)r.eax, r.eax); break;
    case 'd': printf("double %.17g [0x%016llX]", r.d, (unsigned long long)bits_of(r.d)); break;
    case 'f': printf("single %.9g [0x%08X]", (double)r.f, bits_of(r.f)); break;
    case 't': print_text((const char *)(uintptr_t)r.eax); break;
    case 'P':
        printf("pointer 0x%08X -> ", r.eax);
        if (r.eax)
            printf("double %.17g [0x%016llX]", r.d, (unsigned long long)bits_of(r.d));
        break;
    default:
        printf("pointer 0x%08X -> ", r.eax);
        if (r.eax)
            printf("single %.9g [0x%08X]", (double)r.f, bits_of(r.f));
    }
}

/* ---- Commands ------------------------------------------------------------ */

void cmd_call(int argc, const char *const *argv)
{
    if (argc < 1)
        fail("call: which export? (the list: fantomio-probe help)");
    const Export *e = find_export(argv[0]);
    if (!e)
        fail("no export named '%s' (the list: fantomio-probe help)", argv[0]);
    Result r = invoke(*e, argv[0], argc - 1, argv + 1);
    printf("%s(", argv[0]);
    for (int i = 1; i < argc; ++i)
        printf("%s%s", i > 1 ? ", " : "", argv[i]);
    printf(") = ");
    print_result(r);
    printf("\n  %s, the callee popped %d bytes", family_name(e->family), r.popped);
    if (r.popped != expected_pop(*e))
        printf(" (MISMATCH: the table says %d)", expected_pop(*e));
    printf("\n");
}

void show_inputs(void)
{
    printf("%-24s %-3s %-24s %s\n", "kind", "ch", "name", "value");
    for (int n = 0; n < 4; ++n)
        printf("%-24s %-3d %-24s %d\n", "analog input (integer)", n, text_of("stdnea", n), int_of("stdea", n));
    for (int n = 0; n < 4; ++n)
        printf("%-24s %-3d %-24s %.17g\n", "analog input (double)", n, text_of("stdnead", n), double_of("stdead", n));
    for (int n = 0; n < 2; ++n)
        printf("%-24s %-3d %-24s %d\n", "binary input", n, text_of("stdneb", n), int_of("stdeb", n));
}

void show_outputs(void)
{
    printf("%-24s %-3d %-24s %d\n", "analog output (integer)", 0, text_of("stdnsa", 0), int_of("_crsa", 0));
    printf("%-24s %-3d %-24s %.17g\n", "analog output (double)", 0, text_of("stdnsad", 0), double_of("stdrsad", 0));
    for (int n = 0; n < 4; ++n)
        printf("%-24s %-3d %-24s %d\n", "relay", n, text_of("stdnsb", n), int_of("stdrsb", n));
}

void cmd_list(int argc)
{
    if (argc != 0)
        fail("list takes no arguments, given %d", argc);
    const char *none[] = {0};
    printf("%s\n", (const char *)(uintptr_t)invoke("stdtitre", 0, none).eax);
    printf("%s\n\n", (const char *)(uintptr_t)invoke("stddetail", 0, none).eax);
    show_inputs();
    show_outputs();
    printf("%-24s %-3d %-24s %d (no such channel)\n", "analog input (integer)", 4, "\"\"", int_of("stdea", 4));
}

void cmd_watch(int argc, const char *const *argv)
{
    long count = -1;   /* until interrupted */
    if (argc > 1)
        fail("watch takes 0 or 1 argument (a count), given %d", argc);
    if (argc == 1) {
        char *end;
        count = strtol(argv[0], &end, 10);
        if (!*argv[0] || *end || count < 1)
            fail("watch: '%s' is not a count", argv[0]);
    }
    /* On a console the block is redrawn in place; to a pipe or a file each
       refresh follows the last. */
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    bool console = GetConsoleMode(out, &mode) &&
                   SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    const int lines = 1 + 4 + 4 + 2;
    for (long i = 0; count < 0 || i < count; ++i) {
        if (i > 0) {
            Sleep(1000);
            if (console)
                printf("\x1b[%dA\x1b[J", lines);   /* up, and clear below */
            else
                printf("\n");
        }
        show_inputs();
        fflush(stdout);
    }
}

/* An output kind of set and get: its write, read-back and name entries. */
struct Output {
    const char *kind, *write, *read, *name;
};
const Output OUTPUTS[] = {
    {"sa", "stdsa", "_crsa", "stdnsa"},
    {"sad", "stdsad", "stdrsad", "stdnsad"},
    {"sb", "stdsb", "stdrsb", "stdnsb"},
};

const Output &output_of(const char *cmd, const char *kind)
{
    for (const Output &o : OUTPUTS)
        if (!strcmp(o.kind, kind))
            return o;
    fail("%s: '%s' is not an output (sa, sad or sb)", cmd, kind);
}

void show_output(const Output &o, const char *n)
{
    const char *argv[] = {n};
    const char *name = (const char *)(uintptr_t)invoke(o.name, 1, argv).eax;
    printf("%s(%s) \"%s\" reads back ", o.kind, n, name ? name : "");
    print_result(invoke(o.read, 1, argv));
    printf("\n");
}

void cmd_set(int argc, const char *const *argv)
{
    if (argc != 3)
        fail("set takes 3 arguments (sa|sad|sb, channel, value), given %d", argc);
    const Output &o = output_of("set", argv[0]);
    printf("%s(%s, %s) = ", o.write, argv[1], argv[2]);
    print_result(invoke(o.write, 2, argv + 1));
    printf("\n");
    show_output(o, argv[1]);
}

void cmd_get(int argc, const char *const *argv)
{
    if (argc == 0) {
        show_output(OUTPUTS[0], "0");
        show_output(OUTPUTS[1], "0");
        static const char *const RELAYS[] = {"0", "1", "2", "3"};
        for (const char *n : RELAYS)
            show_output(OUTPUTS[2], n);
        return;
    }
    if (argc != 2)
        fail("get takes 0 or 2 arguments (sa|sad|sb, channel), given %d", argc);
    show_output(output_of("get", argv[0]), argv[1]);
}

void cmd_help(void)
{
    printf("usage: fantomio-probe [--dll PATH] [COMMAND [+ COMMAND ...]]\n"
           "  list               title, detail, every channel with its name and current\n"
           "                     value, every output read back (the default)\n"
           "  watch [COUNT]      the inputs, refreshed in place once a second, COUNT\n"
           "                     times or until interrupted\n"
           "  set sa|sad|sb N V  write an output and read it back\n"
           "  get [sa|sad|sb N]  read an output back (all of them without arguments)\n"
           "  call NAME ARGS...  call an export by name (or alias) and show its result\n"
           "  help               this text\n"
           "Commands joined by \"+\" run in one process: call stdsad 0 12.5 + call stdrsad 0\n"
           "Arguments: integers in decimal or 0x hex; doubles and singles as C reads them\n"
           "(3.5, -1e300, inf, nan, 0x1p-3) or as bits \"#hex\"; texts as given, \"(null)\"\n"
           "for a null pointer; psad's pointer as the double it points to, or \"(null)\".\n"
           "The DLL: --dll PATH, else FANTOMIO_DLL, else FANTOMIO.dll.\n\n");
    printf("%-20s %-9s %-36s %s\n", "export", "family", "arguments -> result", "popped");
    static const char *const RESULT[] = {"i", "int", "d", "double", "f", "single", "t", "text",
                                         "P", "double*", "Q", "single*"};
    for (const Export &e : EXPORTS) {
        const Shape &s = shape_of(e);
        const char *res = "";
        for (int i = 0; i < 12; i += 2)
            if (RESULT[i][0] == s.result)
                res = RESULT[i + 1];
        char sig[64], alias[96];
        snprintf(sig, sizeof sig, "(%s) -> %s", s.decl, res);
        alias_of(e, alias, sizeof alias);
        printf("%-20s %-9s %-36s %d%s%s\n", e.name, family_name(e.family), sig, expected_pop(e),
               alias[0] ? "  alias " : "", alias);
    }
}

void run(const char *cmd, int argc, const char *const *argv)
{
    if (!strcmp(cmd, "list"))
        cmd_list(argc);
    else if (!strcmp(cmd, "watch"))
        cmd_watch(argc, argv);
    else if (!strcmp(cmd, "set"))
        cmd_set(argc, argv);
    else if (!strcmp(cmd, "get"))
        cmd_get(argc, argv);
    else if (!strcmp(cmd, "call"))
        cmd_call(argc, argv);
    else if (!strcmp(cmd, "help"))
        cmd_help();
    else
        fail("unknown command '%s' (list, watch, set, get, call, help)", cmd);
}

} // namespace

int main(int argc, char **argv)
{
    int i = 1;
    const char *path = getenv("FANTOMIO_DLL");
    if (i + 1 < argc && !strcmp(argv[i], "--dll")) {
        path = argv[i + 1];
        i += 2;
    }
    if (i < argc && (!strcmp(argv[i], "help") || !strcmp(argv[i], "--help"))) {
        cmd_help();
        return 0;
    }
    if (!path)
        path = "FANTOMIO.dll";
    g_dll = LoadLibraryA(path);
    if (!g_dll) {
        fprintf(stderr, "fantomio-probe: cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    if (i == argc)
        cmd_list(0);
    /* Commands separated by "+". */
    while (i < argc) {
        int j = i + 1;
        while (j < argc && strcmp(argv[j], "+") != 0)
            ++j;
        run(argv[i], j - i - 1, (const char *const *)argv + i + 1);
        i = j + 1;
        if (j < argc)
            fflush(stdout);
    }
    FreeLibrary(g_dll);
    return 0;
}
