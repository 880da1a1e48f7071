/*
 * Writes what the export table decides, so that nothing a host reads can
 * drift from the entry points:
 *   gen-exports def     the module definition (exports/fantomio.def)
 *   gen-exports def64   that of the 64-bit DLL (exports/fantomio64.def)
 *   gen-exports implib  the module definition of the GNU import library
 *                       (exports/fantomio-implib.def)
 *   gen-exports msvc    the same without the register family, for
 *                       FANTOMIO.lib (exports/fantomio-msvc.def)
 *   gen-exports md      the export reference (docs/exports.md)
 *   gen-exports h       the C and C++ header (include/fantomio.h)
 *   gen-exports pas     the Pascal unit (include/fantomio.pas)
 *   gen-exports py      the Python module's export table
 *                       (python/fantomio/_exports.py)
 * tools/regen.sh writes them all; a test checks that each is current.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exports/operations.h"
#include "exports/shapes.h"
#include "exports/table.h"
#include "exports/x64.h"

namespace {

using namespace operations;
using shapes::Family;

/* ---- The tables ---------------------------------------------------------- */

struct Export {
    const char *shape;
    Family family;
    const char *name, *op;
    bool so;
    const char *args; /* kinds, shapes.h */
    char result;
};

const Export EXPORTS[] = {
#define FANTOMIO_E(shape, fam, name, o, so)                                                        \
    {#shape, shapes::fam, #name, #o, so, FANTOMIO_SHAPE_ARGS(shape), FANTOMIO_SHAPE_RESULT(shape)},
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

const char *const FAMILY_WORDS[] = {
#define FANTOMIO_FAMILY(fam, word) word,
    FANTOMIO_FAMILY_TABLE
#undef FANTOMIO_FAMILY
};

[[noreturn]] void die(const std::string &why)
{
    fprintf(stderr, "gen-exports: %s\n", why.c_str());
    throw 1;
}

const Operation &operation_of(const Export &e)
{
    if (const Operation *o = operations::operation_of(e.name))
        return *o;
    die("no FANTOMIO_O line for " + stem_of(e.name) + " (" + e.name + ")");
}

/* The names of e's arguments, one for each of its kinds. */
std::vector<std::string> arg_names(const Export &e)
{
    std::vector<std::string> names = argument_names(operation_of(e));
    if (names.size() != strlen(e.args))
        die(std::string(e.name) + ": FANTOMIO_O names " + std::to_string(names.size()) +
            " arguments, its shape " + e.shape + " has " + std::to_string(strlen(e.args)));
    return names;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

/* Every operation line describes some export, and every export's names
   fit its shape. */
void check_tables()
{
    for (const Operation &o : OPERATIONS) {
        bool used = false;
        for (const Export &e : EXPORTS)
            used = used || stem_of(e.name) == o.stem;
        if (!used)
            die(std::string("FANTOMIO_O(") + o.stem + ") describes no export");
    }
    for (const Export &e : EXPORTS)
        arg_names(e);
}

std::string alias_of(const Export &e)
{
    char a[64];
    shapes::alias_of(e.name, e.args, e.result, a);
    return a;
}

bool is_value_text(const Export &e) { return !strncmp(e.shape, "V_", 2); }

/* ---- Module definitions -------------------------------------------------- */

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

/* The 64-bit DLL: the function of an export (exports/x64.h), the row of
   its operation and shape that libfantomio.so has, or its own. */
const Export &function_of(const Export &e)
{
    if (x64::keeps_result(e.shape, e.result))
        return e;
    for (const Export &f : EXPORTS)
        if (f.so && !strcmp(f.op, e.op) && !strcmp(f.shape, e.shape))
            return f;
    die(std::string(e.name) + ": no row of its operation in the C convention (so 1)");
}

void write_def64()
{
    printf("; FANTOMIO.dll exports, 64-bit. Written by tools/gen-exports from exports/table.h.\n");
    printf("LIBRARY FANTOMIO.dll\nEXPORTS\n");
    for (const Export &e : EXPORTS)
        printf("  %s = x_%s\n", e.name, function_of(e).name);
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        if (!a.empty())
            printf("  %s = x_%s\n", a.c_str(), function_of(e).name);
    }
}

/* A name as a C compiler refers to it: the stdcall ones (also the register
   shapes whose callee pops) decorated with "@" and every argument byte. */
std::string decorated(const Export &e)
{
    bool std = e.family == shapes::STD ||
               (e.family == shapes::REG && shapes::popped(e.family, e.args) > 0);
    if (!std)
        return e.name;
    return std::string(e.name) + "@" + std::to_string(shapes::stack_bytes(shapes::STD, e.args));
}

/* For import libraries, made with dlltool --kill-at, which takes the
   decoration off the name the DLL is asked for ("stdea@4" links
   "_stdea@4" to "stdea").  The GNU library also has every decorated name
   bare: GCC's -mrtd leaves the decoration off. */
void write_implib(bool msvc)
{
    if (msvc)
        printf("; FANTOMIO.dll exports as C declares them, for dlltool -k, without the register "
               "family, which MSVC cannot call. Written by tools/gen-exports from "
               "exports/table.h.\n");
    else
        printf("; FANTOMIO.dll exports as C declares them, for dlltool -k, each decorated name "
               "also bare (for -mrtd). Written by tools/gen-exports from exports/table.h.\n");
    printf("LIBRARY FANTOMIO.dll\nEXPORTS\n");
    for (const Export &e : EXPORTS)
        if (!msvc || e.family != shapes::REG)
            printf("  %s\n", decorated(e).c_str());
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        if (!a.empty())
            printf("  %s\n", a.c_str());
    }
    if (!msvc)
        for (const Export &e : EXPORTS)
            if (decorated(e) != e.name)
                printf("  %s\n", e.name);
}

/* ---- The export reference ------------------------------------------------ */

/* A kind as the reference writes it. */
const char *ref_word(char kind)
{
    switch (kind) {
    case 'i': return "int";
    case 'd': return "double";
    case 'f': return "single";
    case 't': return "text";
    case 'p':
    case 'P': return "double*";
    default: return "single*";
    }
}

/* "int N, double VALEUR -> double", the reference's declaration. */
std::string ref_decl(const Export &e)
{
    std::vector<std::string> names = arg_names(e);
    std::string d;
    for (size_t i = 0; i < names.size(); ++i)
        d += (i ? ", " : "") + std::string(ref_word(e.args[i])) + " " + names[i];
    d += (d.empty() ? "-> " : " -> ") + std::string(ref_word(e.result));
    if (e.result == 't' && strchr(e.args, 't'))
        d += is_value_text(e) ? " (number text)" : " (name)";
    return d;
}

/* The three families as a host author needs them. */
struct FamilyText {
    const char *names, *ints, *floats, *pops;
};

// clang-format off
const FamilyText FAMILY_TEXTS[] = {
    {"`ea`, `sad`, `eadouble`, `pead`, `psad` …", "first three in EAX, EDX, ECX, in declaration order",
     "on the stack, pushed in declaration order (the last nearest the return address)",
     "the callee"},
    {"`stdea`, `stdsad`, `stdeadstr`, `pstdead`, `titreparam` …",
     "on the stack, pushed last to first (the first nearest the return address)", "likewise",
     "the callee"},
    {"`_cea`, `_csad`, `_ceadstr`, `pceas` …", "as stdcall", "as stdcall", "the caller"},
};
// clang-format on

void write_md()
{
    printf("# FANTOMIO.dll exports\n\n");
    printf(
        "Written by `tools/gen-exports md` from `exports/table.h`, the table that also makes the "
        "entry points and the module definition.\n\n");
    printf("## Calling conventions\n\n");
    printf("Every core operation is exported in three families. Integers are signed 32-bit, "
           "texts pointers to zero-terminated 8-bit strings owned by the library.\n\n");
    printf("| family | names | integer and pointer arguments | double / single arguments | "
           "who pops | results |\n|---|---|---|---|---|---|\n");
    for (int f = 0; f < 3; ++f)
        printf("| %s | %s | %s | %s | %s | %s |\n", FAMILY_WORDS[f], FAMILY_TEXTS[f].names,
               FAMILY_TEXTS[f].ints, FAMILY_TEXTS[f].floats, FAMILY_TEXTS[f].pops,
               f == shapes::REG ? "integers and pointers in EAX; doubles and singles in "
                                  "ST(0), rounded to their type"
                                : "as register");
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
        printf("| `%s` | %s | %s | %d | %s%s%s | %s |\n", e.name, FAMILY_WORDS[e.family],
               ref_decl(e).c_str(), shapes::popped(e.family, e.args), a.empty() ? "" : "`",
               a.c_str(), a.empty() ? "" : "`", operation_of(e).what);
    }
}

/* ---- The C and C++ header ------------------------------------------------ */

const char *c_type(char kind)
{
    switch (kind) {
    case 'i': return "int ";
    case 'd': return "double ";
    case 'f': return "float ";
    case 't': return "const char *";
    case 'p': return "const double *";
    case 'P': return "double *";
    default: return "float *";
    }
}

/* "(int n, double valeur)", the arguments in the order given. */
std::string c_params(const Export &e, bool reversed)
{
    std::vector<std::string> names = arg_names(e);
    int n = (int)names.size();
    if (n == 0)
        return "(void)";
    std::string p = "(";
    for (int k = 0; k < n; ++k) {
        int i = reversed ? n - 1 - k : k;
        p += (k ? ", " : "") + std::string(c_type(e.args[i])) + lower(names[i]);
    }
    return p + ")";
}

/* The register family's stack arguments are pushed in declaration order,
   which is stdcall with the parameters reversed: with two or more of them
   the declaration lists them backwards. */
bool reg_reversed(const Export &e)
{
    int on_stack = 0;
    for (int i = 0; e.args[i]; ++i)
        on_stack += !shapes::in_register(shapes::REG, e.args, i);
    return e.family == shapes::REG && on_stack > 1;
}

/* The attributes of a register-family declaration. */
const char *reg_cc(const Export &e)
{
    int regs = shapes::registers(e.args);
    bool pops = shapes::popped(shapes::REG, e.args) > 0;
    if (pops)
        return regs ? "FANTOMIO_REG1_POP " : "__stdcall ";
    return regs == 0 ? "" : regs == 1 ? "FANTOMIO_REG1 " : "FANTOMIO_REG2 ";
}

/* What an MSVC host calls instead of a register-family name: the stdcall
   and cdecl names of the same entry point, or else of its operation. */
std::string instead_of(const Export &r)
{
    const Export *std = nullptr, *cdc = nullptr;
    for (int pass = 0; pass < 2 && !std && !cdc; ++pass)
        for (const Export &e : EXPORTS) {
            bool kin = pass == 0 ? stem_of(e.name) == stem_of(r.name) : !strcmp(e.op, r.op);
            if (!kin || (pass == 1 && e.result != (r.result == 'P' ? 'd' : r.result)))
                continue;
            if (e.family == shapes::STD && !std)
                std = &e;
            if (e.family == shapes::CDC && !cdc)
                cdc = &e;
        }
    if (std && cdc)
        return std::string(std->name) + " (stdcall) or " + cdc->name + " (cdecl)";
    if (std)
        return std::string(std->name) + " (stdcall; there is no cdecl form)";
    if (cdc)
        return std::string(cdc->name) + " (cdecl; there is no stdcall form)";
    die(std::string(r.name) + ": no stdcall or cdecl form to name");
}

/* The groups of a family, in the order of the kit, each with what its
   comment says in the first section that has it. */
struct Block {
    std::vector<Group> groups;
    const char *cdecl_text, *stdcall_text, *register_text;
};

// clang-format off
const Block BLOCKS[] = {
    {{CORE},
     "Core operations: analog inputs 0-3 (integer and double views), the\n"
     "   analog output 0 (two views, remembered separately), binary inputs 0-1,\n"
     "   relays 0-3, and the device's two texts.",
     "Core operations.", "Core operations."},
    {{REAL},
     "Real-indexed: the channel number (and a relay state) as a double,\n"
     "   rounded to the nearest whole number, ties to even; every result a\n"
     "   double.",
     "Real-indexed.",
     "Real-indexed.  The one-double entries are stdcall as they stand.  The\n"
     "   two-double entries take the second double nearest the return address,\n"
     "   which is stdcall with the parameters reversed: sadouble and sbdouble are\n"
     "   declared so (value first), and fantomio_sadouble / fantomio_sbdouble\n"
     "   call them with the channel first."},
    {{SINGLE, POINTER},
     "Single precision (_ceas is 77.77 whatever the channel), and a single\n"
     "   read through a pointer to library-owned storage.",
     "Single precision, and results through a pointer to library-owned\n"
     "   storage that holds the value until the same entry point is called\n"
     "   again.",
     "Results through a pointer: psad reads *valeur once and writes it to the\n"
     "   double analog output."},
    {{TEXT},
     "Texts: arguments read as numbers (a null pointer or a non-number reads\n"
     "   as 0); values written as 22-character number texts such as\n"
     "   \" 3.33330000000000E+002\", names unchanged.",
     "Texts.", "Texts."},
    {{PARAM},
     "Parameter-text entry points (stdcall on Windows): the title or the\n"
     "   detail, whatever the argument.",
     "", ""},
};
// clang-format on

bool in_block(const Export &e, const Block &b)
{
    for (Group g : b.groups)
        if (operation_of(e).group == g)
            return true;
    return false;
}

/* One declaration of the header. */
void h_decl(const Export &e, bool portable)
{
    std::string name = e.name, ret = c_type(e.result);
    if (e.family == shapes::REG) {
        bool rev = reg_reversed(e);
        printf("FANTOMIO_REGISTER(\"%s\") %s%s%s%s;%s\n", instead_of(e).c_str(), ret.c_str(),
               reg_cc(e), e.name, c_params(e, rev).c_str(), rev ? "   /* reversed */" : "");
        return;
    }
    const char *cc = e.family == shapes::CDC ? "FANTOMIO_CDECL "
                     : portable              ? "FANTOMIO_STD "
                                             : "__stdcall ";
    printf("%s%s%s%s;\n", ret.c_str(), cc, e.name, c_params(e, false).c_str());
}

/* The inline helpers that call a reversed register-family name with its
   arguments in their natural order. */
void h_reversed_helpers()
{
    std::vector<const Export *> rev;
    for (const Export &e : EXPORTS)
        if (reg_reversed(e))
            rev.push_back(&e);
    if (rev.empty())
        return;
    printf("\n#if !defined(_MSC_VER)\n");
    for (const Export *e : rev) {
        std::vector<std::string> n = arg_names(*e);
        std::string call;
        for (size_t k = 0; k < n.size(); ++k)
            call += (k ? ", " : "") + lower(n[n.size() - 1 - k]);
        printf("FANTOMIO_INLINE %sfantomio_%s%s { return %s(%s); }\n", c_type(e->result), e->name,
               c_params(*e, false).c_str(), e->name, call.c_str());
    }
    printf("#else\n");
    for (const Export *e : rev)
        printf("FANTOMIO_REGISTER(\"%s\") %sfantomio_%s%s;\n", instead_of(*e).c_str(),
               c_type(e->result), e->name, c_params(*e, false).c_str());
    printf("#endif\n");
}

/* The declarations of one part of the header: rows of family f (and, in
   the portable part, every row libfantomio.so has). */
void h_part(Family f, bool portable)
{
    for (const Block &b : BLOCKS) {
        const char *text = f == shapes::CDC   ? b.cdecl_text
                           : f == shapes::STD ? b.stdcall_text
                                              : b.register_text;
        bool any = false;
        for (const Export &e : EXPORTS) {
            bool here = portable ? e.so : (e.family == f && !e.so);
            if (!here || !in_block(e, b))
                continue;
            if (!any)
                printf("\n/* %s */\n", text);
            any = true;
            h_decl(e, portable);
        }
        if (any && f == shapes::REG && b.groups[0] == REAL)
            h_reversed_helpers();
    }
}

void write_h()
{
    printf(R"(/*
 * fantomio.h: every entry point of FANTOMIO.dll, the driver of the
 * "Appareil fictif", for C and C++ hosts.  Written by tools/gen-exports
 * from exports/table.h; do not edit.
 *
 * Link with the import library (libFANTOMIO.dll.a for MinGW GCC and Clang,
 * FANTOMIO.lib for MSVC) or load the DLL and declare pointers of these
 * types.  On Linux the same header declares what libfantomio.so exports:
 * the cdecl family and the parameter-text entry points, in the platform's
 * own C convention.
 *
 * Integers are signed 32-bit; texts are zero-terminated 8-bit strings owned
 * by the library (never change or free them); a channel the device does
 * not have answers FANTOMIO_NO_CHANNEL_INT, FANTOMIO_NO_CHANNEL_REAL or "".
 *
 * Left out: the decorated aliases of the cdecl names
 * ("P$FANTOMIO_CEA$LONGINT$$LONGINT" ...), which are not C identifiers;
 * they are the same functions as the "_c" names.
 */
#ifndef FANTOMIO_H
#define FANTOMIO_H

#define FANTOMIO_NO_CHANNEL_INT 777
#define FANTOMIO_NO_CHANNEL_REAL (-777.0)

/* FANTOMIO_STD, FANTOMIO_CDECL: stdcall and cdecl on Windows, named even
   where cdecl is the default, so that a host compiled with another default
   convention (/Gz, -mrtd: libFANTOMIO.dll.a also has the names that -mrtd
   leaves undecorated) still calls them right; Linux has one C convention
   only. */
#if defined(_WIN32)
#define FANTOMIO_STD __stdcall
#define FANTOMIO_CDECL __cdecl
#else
#define FANTOMIO_STD
#define FANTOMIO_CDECL
#endif

#if defined(_MSC_VER)
#define FANTOMIO_INLINE static __inline
#else
#define FANTOMIO_INLINE static __inline__
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * cdecl family ("_c" names and pceas): arguments on the stack, the first
 * nearest the return address; the caller removes them.
 */
)");
    h_part(shapes::CDC, true);
    printf(R"(
#if defined(_WIN32)

/*
 * stdcall family ("std" names and pstd...): arguments as cdecl; the called
 * function removes them.  There is no stdrsa: use _crsa or rsa.
 */
)");
    h_part(shapes::STD, false);
    printf(R"(
/*
 * Register family (the bare names): the first three integer or pointer
 * arguments in EAX, EDX, ECX; double arguments on the stack in declaration
 * order, removed by the called function; results as the other families.
 * GCC and Clang express it with regparm (integers in registers) and
 * stdcall (the callee pops the doubles).
 *
 * MSVC has no such convention (its __fastcall uses ECX and EDX).  Under
 * MSVC each name of this family is declared with FANTOMIO_REGISTER, so
 * that calling it stops the build with the stdcall and cdecl names to call
 * instead (clang-cl: an error; MSVC: warning C4996, and the link fails, for
 * FANTOMIO.lib carries none of these names).
 */
#if !defined(_MSC_VER)
#define FANTOMIO_REG1 __attribute__((regparm(1)))
#define FANTOMIO_REG2 __attribute__((regparm(2)))
#define FANTOMIO_REG1_POP __attribute__((regparm(1), stdcall))
#define FANTOMIO_REGISTER(instead)
#else
#define FANTOMIO_REG1
#define FANTOMIO_REG2
#define FANTOMIO_REG1_POP
#define FANTOMIO_REGISTER_TEXT(instead)                                      \
    "register family, which MSVC cannot call; use " instead
#if defined(__clang__)
#define FANTOMIO_REGISTER(instead) __attribute__((unavailable(FANTOMIO_REGISTER_TEXT(instead))))
#else
#define FANTOMIO_REGISTER(instead) __declspec(deprecated(FANTOMIO_REGISTER_TEXT(instead)))
#endif
#endif
)");
    h_part(shapes::REG, false);
    printf(R"(
#endif /* _WIN32 */

#ifdef __cplusplus
}
#endif

#endif
)");
}

/* ---- The Pascal unit ----------------------------------------------------- */

const char *pas_type(char kind)
{
    switch (kind) {
    case 'i': return "LongInt";
    case 'd': return "Double";
    case 'f': return "Single";
    case 't': return "PAnsiChar";
    case 'p':
    case 'P': return "PDouble";
    default: return "PSingle";
    }
}

/* "(N: LongInt; VALEUR: Double)": arguments of one type run together. */
std::string pas_params(const Export &e)
{
    std::vector<std::string> names = arg_names(e);
    if (names.empty())
        return "";
    std::string p = "(";
    for (size_t i = 0; i < names.size(); ++i) {
        bool last_of_run = i + 1 == names.size() || pas_type(e.args[i + 1]) != pas_type(e.args[i]);
        p += names[i];
        if (last_of_run) {
            p += std::string(": ") + pas_type(e.args[i]);
            if (i + 1 < names.size())
                p += "; ";
        } else {
            p += ", ";
        }
    }
    return p + ")";
}

void pas_decl(const Export &e)
{
    static const char *const CC[] = {"register", "stdcall", "cdecl"};
    printf("function %s%s: %s; %s; external FANTOMIO_DLL name '%s';\n", e.name,
           pas_params(e).c_str(), pas_type(e.result), CC[e.family], e.name);
}

struct PasBlock {
    std::vector<Group> groups;
    const char *register_text, *stdcall_text, *cdecl_text;
};

// clang-format off
const PasBlock PAS_BLOCKS[] = {
    {{CORE},
     "Core operations: analog inputs 0-3 (integer and double views), the analog\n"
     "  output 0 (two views, remembered separately), binary inputs 0-1, relays\n"
     "  0-3, and the device's two texts.",
     "Core operations.", "Core operations."},
    {{PARAM}, "", "Parameter-text entry points: the title or the detail, whatever N.", ""},
    {{REAL},
     "Real-indexed: the channel number (and a relay state) as a Double, rounded\n"
     "  to the nearest whole number, ties to even; every result a Double.",
     "Real-indexed.", "Real-indexed."},
    {{SINGLE, POINTER},
     "Results through a pointer to library-owned storage, which holds the value\n"
     "  until the same entry point is called again; psad reads VALEUR^ once.",
     "Single precision (stdeas is 77.77 whatever N), and results through a\n  pointer.",
     "Single precision, and a Single read through a pointer."},
    {{TEXT}, "",
     "Texts: arguments read as numbers (nil or a non-number reads as 0); values\n"
     "  written as 22-character number texts such as ' 3.33330000000000E+002',\n"
     "  names unchanged.",
     "Texts."},
};
// clang-format on

void write_pas()
{
    printf(R"({
  fantomio.pas: every entry point of FANTOMIO.dll, the driver of the
  "Appareil fictif", for Pascal hosts (Free Pascal and Delphi-style
  compilers, i386-win32).  Written by tools/gen-exports from
  exports/table.h; do not edit.

  Integers are 32-bit LongInt; texts are zero-terminated PAnsiChar strings
  of 8-bit characters owned by the library (never change or free them); a
  channel the device does not have answers FANTOMIO_NO_CHANNEL_INT,
  FANTOMIO_NO_CHANNEL_REAL or ''.

  The register family is Pascal's own register convention: the first three
  ordinal or pointer arguments in EAX, EDX, ECX; Double and Single arguments
  on the stack in declaration order; the callee removes them.  So every
  entry point, sadouble and sbdouble included, is declared here with its
  parameters in their natural order.

  The cdecl names also have decorated aliases (_cea is also
  'P$FANTOMIO_CEA$LONGINT$$LONGINT'); they are the same functions, so they
  are not declared again here.
}
unit fantomio;

interface

const
  FANTOMIO_DLL = 'FANTOMIO.dll';
  FANTOMIO_NO_CHANNEL_INT = 777;
  FANTOMIO_NO_CHANNEL_REAL = -777.0;

type
  PDouble = ^Double;
  PSingle = ^Single;
)");
    static const char *const HEADINGS[] = {
        "Register family (the bare names)", "Stdcall family (\"std\" names); there is no stdrsa",
        "Cdecl family (\"_c\" names and pceas): the caller removes the arguments"};
    for (int f = 0; f < 3; ++f) {
        printf("\n{ ---- %s ---- }\n", HEADINGS[f]);
        for (const PasBlock &b : PAS_BLOCKS) {
            const char *text = f == 0 ? b.register_text : f == 1 ? b.stdcall_text : b.cdecl_text;
            bool any = false;
            for (const Export &e : EXPORTS) {
                bool in = false;
                for (Group g : b.groups)
                    in = in || operation_of(e).group == g;
                if (e.family != f || !in)
                    continue;
                if (!any)
                    printf("\n{ %s }\n", text);
                any = true;
                pas_decl(e);
            }
        }
    }
    printf("\nimplementation\n\nend.\n");
}

/* ---- The Python module's table ------------------------------------------- */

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
        std::vector<std::string> types, names;
        std::vector<std::string> n = arg_names(e);
        for (size_t i = 0; i < n.size(); ++i) {
            types.push_back(ref_word(e.args[i]));
            names.push_back(lower(n[i]));
        }
        printf("    (%s, %s, %s, %s, %s, %s),\n", py_str(e.name).c_str(),
               py_str(FAMILY_WORDS[e.family]).c_str(), py_str(stem_of(e.name)).c_str(),
               py_tuple(types).c_str(), py_tuple(names).c_str(),
               py_str(ref_word(e.result)).c_str());
    }
    printf(")\n\n# What each operation does.\nWHAT = {\n");
    for (const Operation &o : OPERATIONS)
        printf("    %s: %s,\n", py_str(o.stem).c_str(), py_str(o.what).c_str());
    printf("}\n");
}

}   // namespace

int main(int argc, char **argv)
{
    // clang-format off
    static const struct { const char *kind; void (*write)(); } KINDS[] = {
        {"def", write_def}, {"def64", write_def64}, {"implib", [] { write_implib(false); }},
        {"msvc", [] { write_implib(true); }}, {"md", write_md}, {"h", write_h},
        {"pas", write_pas}, {"py", write_py},
    };
    // clang-format on
    const char *kind = argc == 2 ? argv[1] : "";
    try {
        check_tables();
        for (const auto &k : KINDS)
            if (!strcmp(kind, k.kind)) {
                k.write();
                return 0;
            }
    } catch (int) {
        return 1;
    }
    fprintf(stderr, "usage: gen-exports def|def64|implib|msvc|md|h|pas|py\n");
    return 2;
}
