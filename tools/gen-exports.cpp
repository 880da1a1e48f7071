/*
 * Writes what the export table decides, so that it cannot drift from the
 * entry points:
 *   gen-exports def   the module definition (exports/fantomio.def)
 *   gen-exports md    the export reference (docs/exports.md)
 *   gen-exports implib  the module definition of the GNU import library
 *                       (exports/fantomio-implib.def)
 *   gen-exports msvc  the same without the register family, for FANTOMIO.lib
 *                     (exports/fantomio-msvc.def)
 *   gen-exports py    the export table of the Python module
 *                     (python/fantomio/_exports.py)
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

struct What {
    const char *stem, *text;
};

const What WHATS[] = {
#define FANTOMIO_W(stem, text) {#stem, text},
    FANTOMIO_WHAT_TABLE
#undef FANTOMIO_W
};

/* The name without its family: "std" and "_c" dropped, "pstd" and "pc"
   made "p" (stdea, _cea and ea are all "ea"; pstdead is "pead"). */
std::string stem_of(const char *name)
{
    if (!strncmp(name, "std", 3))
        return name + 3;
    if (!strncmp(name, "_c", 2))
        return name + 2;
    if (!strncmp(name, "pstd", 4))
        return std::string("p") + (name + 4);
    if (!strncmp(name, "pc", 2))
        return std::string("p") + (name + 2);
    return name;
}

const char *what_of(const Export &e)
{
    std::string stem = stem_of(e.name);
    for (const What &w : WHATS)
        if (stem == w.stem)
            return w.text;
    fprintf(stderr, "gen-exports: no FANTOMIO_W line for %s (%s)\n", stem.c_str(), e.name);
    throw 1;
}

/* Every line of the description table describes some export. */
void check_whats()
{
    for (const What &w : WHATS) {
        bool used = false;
        for (const Export &e : EXPORTS)
            used = used || stem_of(e.name) == w.stem;
        if (!used) {
            fprintf(stderr, "gen-exports: FANTOMIO_W(%s) describes no export\n", w.stem);
            throw 1;
        }
    }
}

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

/* The three families as a host author needs them. */
struct Family {
    const char *code, *name, *names, *ints, *floats, *pops;
};

const Family FAMILIES[] = {
    {"REG", "register", "`ea`, `sad`, `eadouble`, `pead`, `psad` …",
     "first three in EAX, EDX, ECX, in declaration order",
     "on the stack, pushed in declaration order (the last nearest the return address)",
     "the callee"},
    {"STD", "stdcall", "`stdea`, `stdsad`, `stdeadstr`, `pstdead`, `titreparam` …",
     "on the stack, pushed last to first (the first nearest the return address)", "likewise",
     "the callee"},
    {"CDC", "cdecl", "`_cea`, `_csad`, `_ceadstr`, `pceas` …", "as stdcall", "as stdcall",
     "the caller"},
};

const char *family_name(const char *f)
{
    for (const Family &fam : FAMILIES)
        if (!strcmp(fam.code, f))
            return fam.name;
    fprintf(stderr, "gen-exports: unknown family %s\n", f);
    throw 1;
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
void write_implib(bool msvc)
{
    if (msvc)
        printf("; FANTOMIO.dll exports as C declares them, for dlltool -k, without the register "
               "family, which MSVC cannot call. Written by tools/gen-exports from "
               "exports/table.h.\n");
    else
        printf("; FANTOMIO.dll exports as C declares them, for dlltool -k. "
               "Written by tools/gen-exports from exports/table.h.\n");
    printf("LIBRARY FANTOMIO.dll\nEXPORTS\n");
    for (const Export &e : EXPORTS) {
        const Shape &s = shape_of(e);
        if (msvc && !strcmp(e.family, "REG"))
            continue;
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
    printf("## Calling conventions\n\n");
    printf("Every core operation is exported in three families. Integers are signed 32-bit, "
           "texts pointers to zero-terminated 8-bit strings owned by the library.\n\n");
    printf("| family | names | integer and pointer arguments | double / single arguments | "
           "who pops | results |\n|---|---|---|---|---|---|\n");
    for (const Family &f : FAMILIES)
        printf("| %s | %s | %s | %s | %s | %s |\n", f.name, f.names, f.ints, f.floats, f.pops,
               !strcmp(f.code, "REG") ? "integers and pointers in EAX; doubles and singles in "
                                        "ST(0), rounded to their type" : "as register");
    printf("\nEvery `_c` name has a second, decorated name at the same address (column alias), "
           "for Pascal-style linkers. There is no `stdrsa`. `libfantomio.so` exports the cdecl "
           "names and the parameter-text entry points, in the platform's C convention.\n\n");
    printf("## Every export\n\n");
    printf("Bytes popped: what the called function removes from the stack when it returns "
           "(cdecl: the caller removes them).\n\n");
    printf("What it does: N is a channel number, X a channel number as a double, *rounded* to the "
           "nearest whole number (ties to even), or as a text *read as a number* (a text that is "
           "not a number, and a null pointer, read as 0). A channel the device does not have "
           "answers 777, -777.0 or the empty name \"\", and a write to it changes nothing. A "
           "*number text* is the 22-character form \" 3.33330000000000E+002\". Texts and values "
           "behind pointers belong to the library; a value text or pointed-to value stays until "
           "the same entry point is called again. The device, its channels and these rules: "
           "[device.md](device.md).\n\n");
    printf("Declarations for hosts: `include/fantomio.h` (C, C++), `include/fantomio.pas` "
           "(Pascal), the Python module `fantomio`; walkthroughs: [windows.md](windows.md), "
           "[linux.md](linux.md); worked examples: [examples.md](examples.md).\n\n");
    printf("| name | family | arguments -> result | bytes popped | alias | what it does |\n");
    printf("|---|---|---|---|---|---|\n");
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        printf("| `%s` | %s | %s | %d | %s%s%s | %s |\n", e.name, family_name(e.family),
               shape_of(e).decl, popped(e), a.empty() ? "" : "`", a.c_str(), a.empty() ? "" : "`",
               what_of(e));
    }
}

/* A Python string literal of s (ASCII and UTF-8 bytes kept as they are). */
std::string py_str(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

/* A Python tuple of string literals: (), ("a",), ("a", "b"). */
std::string py_tuple(const std::vector<std::string> &items)
{
    std::string out = "(";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + py_str(items[i]);
    return out + (items.size() == 1 ? ",)" : ")");
}

/* The arguments and result of a shape's declaration, "int N, double VALEUR
   -> double": types ("int", "double"), names ("n", "valeur"), "double". */
void py_signature(const Shape &s, std::string &types, std::string &names, std::string &result)
{
    std::string decl = s.decl;
    size_t arrow = decl.find("->");
    std::string res = decl.substr(arrow + 3);
    result = py_str(res.substr(0, res.find(' ')));
    std::vector<std::string> t, n;
    std::string args = decl.substr(0, arrow ? arrow - 1 : 0);
    for (size_t i = 0; i < args.size();) {
        size_t end = args.find(", ", i);
        if (end == std::string::npos)
            end = args.size();
        std::string arg = args.substr(i, end - i);
        size_t sp = arg.find(' ');
        std::string name = arg.substr(sp + 1);
        for (char &c : name)
            c = (char)tolower((unsigned char)c);
        t.push_back(arg.substr(0, sp));
        n.push_back(name);
        i = end + 2;
    }
    types = py_tuple(t);
    names = py_tuple(n);
}

void write_py()
{
    printf("# FANTOMIO's exports for the Python module. Written by tools/gen-exports py from\n"
           "# exports/table.h; do not edit.\n"
           "\n"
           "# (export name, family, operation, argument types, argument names, result type).\n"
           "# The operation is the export's name without its family (stdea, _cea and ea are\n"
           "# all \"ea\"; pstdead is \"pead\"): the name of the module's function.\n"
           "EXPORTS = (\n");
    for (const Export &e : EXPORTS) {
        std::string types, names, result;
        py_signature(shape_of(e), types, names, result);
        printf("    (%s, %s, %s, %s, %s, %s),\n", py_str(e.name).c_str(),
               py_str(family_name(e.family)).c_str(), py_str(stem_of(e.name)).c_str(),
               types.c_str(), names.c_str(), result.c_str());
    }
    printf(")\n\n# What each operation does.\nWHAT = {\n");
    for (const What &w : WHATS)
        printf("    %s: %s,\n", py_str(w.stem).c_str(), py_str(w.text).c_str());
    printf("}\n");
}

} // namespace

int main(int argc, char **argv)
{
    const char *kind = argc == 2 ? argv[1] : "";
    try {
        check_whats();
        if (!strcmp(kind, "def"))
            write_def();
        else if (!strcmp(kind, "md"))
            write_md();
        else if (!strcmp(kind, "implib"))
            write_implib(false);
        else if (!strcmp(kind, "msvc"))
            write_implib(true);
        else if (!strcmp(kind, "py"))
            write_py();
        else {
            fprintf(stderr, "usage: gen-exports def|md|implib|msvc|py\n");
            return 2;
        }
    } catch (int) {
        return 1;
    }
    return 0;
}
