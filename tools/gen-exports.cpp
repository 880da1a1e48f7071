/*
 * Writes what the export table decides, so that it cannot drift from the
 * entry points:
 *   gen-exports def   the module definition (exports/fantomio.def)
 *   gen-exports md    the export reference (docs/exports.md)
 *   gen-exports implib  the module definition for import libraries
 *                       (exports/fantomio-implib.def)
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "table.h"

namespace {

/* Per shape: argument type words, result type word (as in the decorated
   aliases), the arguments as a host author declares them, and the bytes
   the arguments take on the stack (all of them in stdcall and cdecl; in
   the register family only the floating-point ones are on the stack). */
struct Shape {
    const char *name, *args, *result, *decl;
    int stack, reg_stack;
};

const Shape SHAPES[] = {
    {"I_I",   "LONGINT",         "LONGINT", "int N -> int",                    4,  0},
    {"T_I",   "LONGINT",         "PCHAR",   "int N -> text",                   4,  0},
    {"D_I",   "LONGINT",         "DOUBLE",  "int N -> double",                 4,  0},
    {"I_II",  "LONGINT LONGINT", "LONGINT", "int N, int VALUE -> int",         8,  0},
    {"D_ID",  "LONGINT DOUBLE",  "DOUBLE",  "int N, double VALEUR -> double",  12, 8},
    {"T_V",   "",                "PCHAR",   "-> text",                         0,  0},
    {"D_D",   "DOUBLE",          "DOUBLE",  "double X -> double",              8,  8},
    {"T_D",   "DOUBLE",          "PCHAR",   "double X -> text",                8,  8},
    {"D_DD",  "DOUBLE DOUBLE",   "DOUBLE",  "double X, double VALUE -> double", 16, 16},
    {"S_I",   "LONGINT",         "SINGLE",  "int N -> single",                 4,  0},
    {"S_IS",  "LONGINT SINGLE",  "SINGLE",  "int N, single VAL -> single",     8,  0},
    {"PD_I",  "",                "",        "int N -> double*",                4,  0},
    {"PD_IP", "",                "",        "int N, double* VALEUR -> double*", 8, 0},
    {"PS_I",  "",                "",        "int N -> single*",                4,  0},
    {"V_T",   "PCHAR",           "PCHAR",   "text X -> text (number text)",    4,  0},
    {"N_T",   "PCHAR",           "PCHAR",   "text X -> text (name)",           4,  0},
    {"V_TT",  "PCHAR PCHAR",     "PCHAR",   "text X, text VALUE -> text (number text)", 8, 0},
};

struct Export {
    const char *shape, *family, *name, *op;
};

const Export EXPORTS[] = {
#define FANTOMIO_E(shape, fam, name, o, so) {#shape, #fam, #name, #o},
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

const Shape &shape_of(const Export &e)
{
    for (const Shape &s : SHAPES)
        if (!strcmp(s.name, e.shape))
            return s;
    fprintf(stderr, "gen-exports: unknown shape %s\n", e.shape);
    throw 1;
}

/* "_cname" is also "P$FANTOMIO_CNAME$<arg>...$$<result>". */
std::string alias_of(const Export &e)
{
    if (strncmp(e.name, "_c", 2) != 0)
        return "";
    const Shape &s = shape_of(e);
    std::string a = "P$FANTOMIO_";
    for (const char *p = e.name + 1; *p; ++p)
        a += (char)toupper((unsigned char)*p);
    std::string args = s.args;
    for (size_t i = 0; i < args.size();) {
        size_t j = args.find(' ', i);
        if (j == std::string::npos)
            j = args.size();
        a += "$" + args.substr(i, j - i);
        i = j + 1;
    }
    return a + "$$" + s.result;
}

int popped(const Export &e)
{
    const Shape &s = shape_of(e);
    if (!strcmp(e.family, "CDC"))
        return 0;
    return !strcmp(e.family, "REG") ? s.reg_stack : s.stack;
}

const char *family_name(const char *f)
{
    return !strcmp(f, "REG") ? "register" : !strcmp(f, "STD") ? "stdcall" : "cdecl";
}

void write_def()
{
    printf("; FANTOMIO.dll exports. Written by tools/gen-exports from exports/table.h.\n");
    printf("LIBRARY FANTOMIO.dll\nEXPORTS\n");
    for (const Export &e : EXPORTS)
        printf("  %s = x_%s\n", e.name, e.name);
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        if (!a.empty())
            printf("  %s = x_%s\n", a.c_str(), e.name);
    }
}

/* For import libraries: each name as a C compiler decorates it, stdcall
   ones (also the register shapes that pop stack arguments) with "@bytes",
   every stack byte counted.  dlltool --kill-at takes the decoration off the
   name the DLL is asked for, so "stdea@4" links "_stdea@4" to "stdea". */
void write_implib()
{
    printf("; FANTOMIO.dll exports as C declares them, for dlltool -k. "
           "Written by tools/gen-exports from exports/table.h.\n");
    printf("LIBRARY FANTOMIO.dll\nEXPORTS\n");
    for (const Export &e : EXPORTS) {
        const Shape &s = shape_of(e);
        bool std = !strcmp(e.family, "STD") || (!strcmp(e.family, "REG") && s.reg_stack > 0);
        if (std)
            printf("  %s@%d\n", e.name, s.stack);
        else
            printf("  %s\n", e.name);
    }
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        if (!a.empty())
            printf("  %s\n", a.c_str());
    }
}

void write_md()
{
    printf("# FANTOMIO.dll exports\n\n");
    printf("Written by `tools/gen-exports md` from `exports/table.h`, the table that also makes the "
           "entry points and the module definition.\n\n");
    printf("Bytes popped: what the called function removes from the stack when it returns "
           "(cdecl: the caller removes them).\n\n");
    printf("Declarations for hosts: `include/fantomio.h` (C, C++), `include/fantomio.pas` "
           "(Pascal); worked examples: [examples.md](examples.md).\n\n");
    printf("| name | family | arguments -> result | bytes popped | alias |\n");
    printf("|---|---|---|---|---|\n");
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        printf("| `%s` | %s | %s | %d | %s%s%s |\n", e.name, family_name(e.family),
               shape_of(e).decl, popped(e), a.empty() ? "" : "`", a.c_str(), a.empty() ? "" : "`");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && !strcmp(argv[1], "def"))
        write_def();
    else if (argc == 2 && !strcmp(argv[1], "md"))
        write_md();
    else if (argc == 2 && !strcmp(argv[1], "implib"))
        write_implib();
    else {
        fprintf(stderr, "usage: gen-exports def|md|implib\n");
        return 2;
    }
    return 0;
}
