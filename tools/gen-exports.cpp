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

#include "exports/shapes.h"
#include "exports/table_view.h"

namespace {

using namespace table_view;
using shapes::Family;

[[noreturn]] void die(const std::string &why)
{
    fprintf(stderr, "gen-exports: %s\n", why.c_str());
    throw 1;
}

/* ---- The table, checked ---------------------------------------------------- */

const Operation &operation(const Export &e)
{
    if (const Operation *o = operation_of(e))
        return *o;
    die(std::string("no FANTOMIO_O line for the stem ") + e.stem + " (" + e.name + ")");
}

/* The names of e's arguments, one for each of its kinds. */
std::vector<std::string> arg_names(const Export &e)
{
    std::vector<std::string> names = argument_names(operation(e));
    if (names.size() != strlen(e.args))
        die(std::string(e.name) + ": FANTOMIO_O names " + std::to_string(names.size()) +
            " arguments, its shape " + e.shape + " has " + std::to_string(strlen(e.args)));
    return names;
}

bool known_kind(char code)
{
    for (const shapes::Kind &k : shapes::KINDS)
        if (k.code == code)
            return true;
    return false;
}

/* Every operation line describes some export; every export's stem has a
   line whose names fit its shape, its kinds are in the table of kinds,
   and the forms of one stem take and give the same kinds, one in each
   family at most. */
void check_tables()
{
    for (const Operation &o : OPERATIONS) {
        bool used = false;
        for (const Export &e : EXPORTS)
            used = used || !strcmp(e.stem, o.stem);
        if (!used)
            die(std::string("FANTOMIO_O(") + o.stem + ") describes no export");
    }
    for (const Export &e : EXPORTS) {
        arg_names(e);
        for (const char *k = e.args; *k; ++k)
            if (!known_kind(*k))
                die(std::string(e.name) + ": no kind '" + *k + "' in FANTOMIO_KIND_TABLE");
        if (!known_kind(e.result))
            die(std::string(e.name) + ": no kind '" + e.result + "' in FANTOMIO_KIND_TABLE");
        const Export *first = form(e.stem, e.family);
        if (first != &e)
            die(std::string(e.name) + ": the stem " + e.stem + " has " + first->name +
                " in the same family");
        for (const Export &o : EXPORTS)
            if (!strcmp(o.stem, e.stem) && (strcmp(o.args, e.args) || o.result != e.result))
                die(std::string(e.name) + " and " + o.name + ": one stem, " + e.stem +
                    ", with shapes " + e.shape + " and " + o.shape);
    }
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

std::string upper_first(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = (char)(s[0] - 'a' + 'A');
    return s;
}

/* "a", "a and b", "a, b and c". */
std::string listed(const std::vector<std::string> &items, const char *last = " and ")
{
    std::string t;
    for (size_t i = 0; i < items.size(); ++i)
        t += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return t;
}

std::string as_is(const std::string &s) { return s; }
std::string code(const std::string &s) { return "`" + s + "`"; }

/* text in lines of at most width characters, the first begun with first
   and a blank, the others with next and a blank; the blanks between words
   kept within a line (two after a sentence), and NBSP ('\1') a blank that
   never ends a line. */
const char NBSP = '\1';
std::string wrap(const std::string &text, const std::string &first, const std::string &next,
                 size_t width = 75)
{
    std::string out, line = first;
    bool empty = true;
    for (size_t i = 0; i < text.size();) {
        size_t start = text.find_first_not_of(' ', i);
        if (start == std::string::npos)
            break;
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string gap = empty ? " " : text.substr(i, start - i);
        std::string word = text.substr(start, end - start);
        if (!empty && line.size() + gap.size() + word.size() > width) {
            out += line + "\n";
            line = next;
            gap = " ";
        }
        line += gap + word;
        empty = false;
        i = end;
    }
    out += line;
    for (char &c : out)
        if (c == NBSP)
            c = ' ';
    return out;
}

bool is_value_text(const Export &e) { return !strncmp(e.shape, "V_", 2); }

/* ---- The families' rules in words (shapes.h) ------------------------------- */

/* How family f passes integer and pointer arguments (fp false) or double
   and single ones, what they are called given as noun ("" for none). */
std::string passing(Family f, bool fp, const std::string &noun = "")
{
    static const char *const NUMBERS[] = {"no", "one", "two", "three"};
    const shapes::FamilyRules &r = shapes::FAMILIES[f];
    std::string n = noun.empty() ? "" : noun + " ";
    if (!fp && r.registers) {
        std::vector<std::string> regs(shapes::REGISTERS, shapes::REGISTERS + r.registers);
        return std::string("the first ") + NUMBERS[r.registers] + " " + n + "in " +
               listed(regs, ", ") + ", in declaration order";
    }
    return n + (r.first_nearest ? "on the stack, pushed last to first (the first nearest the "
                                  "return address)"
                                : "on the stack, pushed in declaration order (the last nearest "
                                  "the return address)");
}

const char *who_pops(Family f)
{
    return shapes::FAMILIES[f].callee_pops ? "the callee" : "the caller";
}

/* How results come back, in every family. */
std::string results()
{
    return std::string("integers and pointers in ") + shapes::RESULT_REGISTER +
           ", doubles and singles in " + shapes::FP_RESULT_REGISTER + " (rounded to their type)";
}

/* The names of family f: "the bare names", or those with its prefix, and
   those without it, names put through quote: "\"_c\" names and pceas". */
template <class Quote> std::string names_of(Family f, Quote quote)
{
    const char *prefix = shapes::FAMILIES[f].prefix;
    std::vector<std::string> names = {*prefix ? std::string("\"") + prefix + "\" names"
                                              : std::string("the bare names")};
    for (const Export &e : EXPORTS)
        if (e.family == f && strncmp(e.name, prefix, strlen(prefix)))
            names.push_back(quote(e.name));
    return listed(names);
}

/* Family f's rules in one sentence: how it passes the arguments, who
   removes them and how results come back; what a family described before
   it (earlier) shares with it is said as "as <family>". */
std::string rules_of(Family f, const std::vector<Family> &earlier, bool with_results = true)
{
    std::string t;
    for (Family g : earlier)
        if (t.empty() && passing(g, false) == passing(f, false) &&
            passing(g, true) == passing(f, true))
            t = std::string("arguments as ") + family_word(g);
    if (t.empty() && passing(f, false) == passing(f, true))
        t = passing(f, false, "every argument");
    else if (t.empty())
        t = passing(f, false, "integer and pointer arguments") + "; " +
            passing(f, true, "double and single arguments");
    t += std::string("; ") + who_pops(f) + " removes them";
    if (with_results)
        t += earlier.empty() ? "; results: " + results()
                             : std::string("; results as ") + family_word(earlier[0]);
    return t;
}

/* The first export with a decorated alias, for the examples of the texts. */
const Export &first_aliased()
{
    for (const Export &e : EXPORTS)
        if (!alias_of(e).empty())
            return e;
    die("no export has a decorated alias");
}

/* The aliased families' words and prefixes: "cdecl", "\"_c\"". */
std::string aliased_families(bool prefixes)
{
    std::vector<std::string> t;
    for (const shapes::FamilyRules &r : shapes::FAMILIES)
        if (r.aliased)
            t.push_back(prefixes ? std::string("\"") + r.prefix + "\"" : std::string(r.word));
    return listed(t);
}

/* The 64-bit DLL's one convention (exports/x64.h), in words. */
std::string x64_rules()
{
    std::vector<std::string> ints(std::begin(x64::INT_REGISTERS), std::end(x64::INT_REGISTERS));
    std::vector<std::string> fps(std::begin(x64::FP_REGISTERS), std::end(x64::FP_REGISTERS));
    static const char *const NUMBERS[] = {"no", "one", "two", "three", "four"};
    static_assert(std::size(x64::INT_REGISTERS) == std::size(x64::FP_REGISTERS) &&
                  std::size(x64::INT_REGISTERS) < std::size(NUMBERS));
    return std::string("the first ") + NUMBERS[ints.size()] + " arguments by position in " +
           listed(ints, ", ") + " (integers and pointers) or " + listed(fps, ", ") +
           " (doubles and singles), the others on the stack; the caller removes them; "
           "results: integers and pointers in " +
           x64::RESULT_REGISTER + ", doubles and singles in " + x64::FP_RESULT_REGISTER +
           " (a double bit for bit, a signalling NaN too)";
}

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

/* The 64-bit DLL: each name exported at its function's entry point. */
const Export &function64_of(const Export &e)
{
    if (const Export *f = function64(e))
        return *f;
    die(std::string(e.name) + ": no form of the stem " + e.stem +
        " in the C convention (so 1) that calls " + e.op);
}

void write_def64()
{
    printf("; FANTOMIO.dll exports, 64-bit. Written by tools/gen-exports from exports/table.h.\n");
    printf("LIBRARY FANTOMIO.dll\nEXPORTS\n");
    for (const Export &e : EXPORTS)
        printf("  %s = x_%s\n", e.name, function64_of(e).name);
    for (const Export &e : EXPORTS) {
        std::string a = alias_of(e);
        if (!a.empty())
            printf("  %s = x_%s\n", a.c_str(), function64_of(e).name);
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

const char *ref_word(char kind) { return shapes::kind(kind).reference; }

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

/* The gaps of the stdcall and cdecl families, names put through quote;
   "" when there are none. */
template <class Quote> std::string gap_sentences(Quote quote, const char *between = " ")
{
    std::string t;
    for (Family f : {shapes::STD, shapes::CDC}) {
        std::string g = gap_sentence(f, quote);
        if (!g.empty())
            t += (t.empty() ? "" : between) + g;
    }
    return t;
}

void write_md()
{
    printf("# FANTOMIO.dll exports\n\n");
    printf(
        "Written by `tools/gen-exports md` from `exports/table.h`, the table that also makes the "
        "entry points and the module definition.\n\n");
    printf("## Calling conventions\n\n");
    bool gaps = !gap_sentences(as_is).empty();
    printf("Every operation of the register family has a stdcall and a cdecl form too%s. Integers "
           "are signed 32-bit, texts pointers to zero-terminated 8-bit strings owned by the "
           "library.\n\n",
           gaps ? ", but for those named below the table" : "");
    printf("| family | names | integer and pointer arguments | double / single arguments | "
           "who pops | results |\n|---|---|---|---|---|---|\n");
    /* A cell that an earlier family has too is said as "as <family>"; a
       family's double and single arguments passed as its integers are
       "likewise". */
    auto cell = [](Family f, std::string (*text)(Family)) {
        for (int g = 0; g < f; ++g)
            if (text((Family)g) == text(f))
                return std::string("as ") + family_word((Family)g);
        return text(f);
    };
    for (int i = 0; i < 3; ++i) {
        Family f = (Family)i;
        std::string ints = cell(f, [](Family f) { return passing(f, false); });
        std::string floats = passing(f, true) == passing(f, false) && ints == passing(f, false)
                                 ? std::string("likewise")
                                 : cell(f, [](Family f) { return passing(f, true); });
        std::string res = cell(f, [](Family) { return results(); });
        printf("| %s | %s | %s | %s | %s | %s |\n", family_word(f), names_of(f, code).c_str(),
               ints.c_str(), floats.c_str(), who_pops(f), res.c_str());
    }
    std::string alias_note;
    for (const shapes::FamilyRules &r : shapes::FAMILIES)
        if (r.aliased)
            alias_note += std::string("Every `") + r.prefix +
                          "` name has a second, decorated name at the same address (column "
                          "alias), for Pascal-style linkers. ";
    printf("\n%s%s%s`libfantomio.so` exports the cdecl names and the parameter-text entry points, "
           "in the platform's C convention.\n\n",
           alias_note.c_str(), gap_sentences(code).c_str(), gaps ? " " : "");
    printf("%s\n\n",
           ("The 64-bit FANTOMIO.dll (`bin64/`) exports every name of the table, decorated "
            "aliases included, in the one convention of 64-bit Windows for every family: " +
            x64_rules() +
            ". The names of an operation are one function there, so every compiler calls every "
            "family and each takes its arguments in the order the table gives; no export pops "
            "bytes. Values, texts and the lifetimes of what a result points to are those of the "
            "32-bit DLL; only a double result differs, coming back bit for bit where the "
            "32-bit DLL's x87 return quiets a signalling NaN.")
               .c_str());
    printf("## Every export\n\n");
    printf("Bytes popped: what the called function of the 32-bit DLL removes from the stack "
           "when it returns (cdecl: the caller removes them).\n\n");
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
        printf("| `%s` | %s | %s | %d | %s%s%s | %s |\n", e.name, family_word(e.family),
               ref_decl(e).c_str(), shapes::popped(e.family, e.args), a.empty() ? "" : "`",
               a.c_str(), a.empty() ? "" : "`", operation(e).what);
    }
}

/* ---- The C and C++ header ------------------------------------------------ */

const char *c_type(char kind) { return shapes::kind(kind).c_type; }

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
    return e.family == shapes::REG && !shapes::first_nearest(e.family) && on_stack > 1;
}

/* The reversed register-family names, as "sadouble and sbdouble", with
   before put in front of each. */
std::string reversed_names(const char *before = "")
{
    std::vector<std::string> names;
    for (const Export &e : EXPORTS)
        if (reg_reversed(e))
            names.push_back(before + std::string(e.name));
    return listed(names);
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
   and cdecl forms of the same operation, or else of the operation its
   entry point ends in. */
std::string instead_of(const Export &r)
{
    const Export *std = form(r.stem, shapes::STD), *cdc = form(r.stem, shapes::CDC);
    for (const Export &e : EXPORTS) {
        if (std || cdc)
            break;
        if (!strcmp(e.op, r.op) && e.result == (r.result == 'P' ? 'd' : r.result)) {
            std = form(e.stem, shapes::STD);
            cdc = form(e.stem, shapes::CDC);
        }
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
     "Core operations: analog inputs 0-3 (integer and double views), the analog output 0 (two "
     "views, remembered separately), binary inputs 0-1, relays 0-3, and the device's two texts.",
     "Core operations.", "Core operations."},
    {{REAL},
     "Real-indexed: the channel number (and a relay state) as a double, rounded to the nearest "
     "whole number, ties to even; every result a double.",
     "Real-indexed.", "Real-indexed."},
    {{SINGLE, POINTER},
     "Single precision (_ceas is 77.77 whatever the channel), and a single read through a "
     "pointer to library-owned storage.",
     "Single precision, and results through a pointer to library-owned storage that holds the "
     "value until the same entry point is called again.",
     "Results through a pointer: psad reads *valeur once and writes it to the double analog "
     "output."},
    {{TEXT},
     "Texts: arguments read as numbers (a null pointer or a non-number reads as 0); values "
     "written as 22-character number texts such as \"\1" "3.33330000000000E+002\", names "
     "unchanged.",
     "Texts.", "Texts."},
    {{PARAM},
     "Parameter-text entry points (stdcall on Windows): the title or the detail, whatever the "
     "argument.",
     "", ""},
};
// clang-format on

bool in_block(const Export &e, const Block &b)
{
    for (Group g : b.groups)
        if (operation(e).group == g)
            return true;
    return false;
}

/* What the register family's stack order does to a block's declarations:
   one stack argument is stdcall as it stands; two or more are declared
   reversed, with a helper that takes them in their natural order. */
std::string reversed_note(const Block &b)
{
    std::vector<std::string> names, helpers;
    bool single = false;
    for (const Export &e : EXPORTS) {
        if (e.family != shapes::REG || !in_block(e, b))
            continue;
        if (reg_reversed(e)) {
            names.push_back(e.name);
            helpers.push_back(std::string("fantomio_") + e.name);
        } else if (shapes::popped(e.family, e.args) > 0 && !shapes::registers(e.args)) {
            single = true;
        }
    }
    if (names.empty())
        return "";
    return std::string(single ? "  The entries with one stack argument are stdcall as they stand."
                              : "") +
           "  Those with more take the last nearest the return address, which is stdcall with "
           "the parameters reversed: " +
           listed(names) + " are declared so, and " + listed(helpers, " / ") +
           " take them in their natural order.";
}

/* One declaration of the header; x64: in the 64-bit part, where every
   family is the one x64 convention and takes its arguments in order. */
void h_decl(const Export &e, bool portable, bool x64 = false)
{
    std::string name = e.name, ret = c_type(e.result);
    if (x64) {
        printf("%s%s%s;\n", ret.c_str(), e.name, c_params(e, false).c_str());
        return;
    }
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
   arguments in their natural order; in the 64-bit part (x64), where the
   name takes them so, the same helpers, for code that builds for both. */
void h_reversed_helpers(bool x64 = false)
{
    std::vector<const Export *> rev;
    for (const Export &e : EXPORTS)
        if (reg_reversed(e))
            rev.push_back(&e);
    if (rev.empty())
        return;
    if (x64) {
        printf("\n");
        for (const Export *e : rev) {
            std::string call;
            for (const std::string &n : arg_names(*e))
                call += (call.empty() ? "" : ", ") + lower(n);
            printf("FANTOMIO_INLINE %sfantomio_%s%s { return %s(%s); }\n", c_type(e->result),
                   e->name, c_params(*e, false).c_str(), e->name, call.c_str());
        }
        return;
    }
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

/* A comment of the header: one line, or a block with " * " lines. */
void h_comment(const std::string &text, bool block)
{
    if (block)
        printf("\n/*\n%s\n */\n", wrap(text, " *", " *").c_str());
    else
        printf("\n%s */\n", wrap(text, "/*", "  ").c_str());
}

/* The declarations of one part of the header: rows of family f (and, in
   the portable part, every row libfantomio.so has); x64: in the 64-bit
   part. */
void h_part(Family f, bool portable, bool x64 = false)
{
    for (const Block &b : BLOCKS) {
        std::string text = f == shapes::CDC   ? b.cdecl_text
                           : f == shapes::STD ? b.stdcall_text
                                              : b.register_text;
        if (f == shapes::REG && !x64)
            text += reversed_note(b);
        bool any = false;
        for (const Export &e : EXPORTS) {
            bool here = portable ? e.so : (e.family == f && !e.so);
            if (!here || !in_block(e, b))
                continue;
            if (!any)
                h_comment(text, false);
            any = true;
            h_decl(e, portable, x64);
        }
        if (any && f == shapes::REG && !reversed_note(b).empty())
            h_reversed_helpers(x64);
    }
}

/* The comment that opens the part of family f; the families before it in
   the header are earlier. */
std::string h_family_text(Family f, const std::vector<Family> &earlier)
{
    std::string gap = gap_sentence(f);
    return upper_first(family_word(f)) + " family (" + names_of(f, as_is) +
           "): " + rules_of(f, earlier) + "." + (gap.empty() ? "" : "  " + gap);
}

void write_h()
{
    const Export &a = first_aliased();
    printf(R"(/*
 * fantomio.h: every entry point of FANTOMIO.dll, the driver of the
 * "Appareil fictif", for C and C++ hosts.  Written by tools/gen-exports
 * from exports/table.h; do not edit.
 *
 * Link with the import library (libFANTOMIO.dll.a for MinGW GCC and Clang,
 * FANTOMIO.lib for MSVC; lib/ for 32-bit hosts, lib64/ for 64-bit ones,
 * whose DLL is bin64/FANTOMIO.dll) or load the DLL and declare pointers of
 * these types.  On Linux the same header declares what libfantomio.so
 * exports: the cdecl family and the parameter-text entry points, in the
 * platform's own C convention.
 *
 * Integers are signed 32-bit; texts are zero-terminated 8-bit strings owned
 * by the library (never change or free them); a channel the device does
 * not have answers FANTOMIO_NO_CHANNEL_INT, FANTOMIO_NO_CHANNEL_REAL or "".
 *
%s
 */
#ifndef FANTOMIO_H
#define FANTOMIO_H

#define FANTOMIO_NO_CHANNEL_INT 777
#define FANTOMIO_NO_CHANNEL_REAL (-777.0)

/* FANTOMIO_STD, FANTOMIO_CDECL: stdcall and cdecl on 32-bit Windows, named
   even where cdecl is the default, so that a host compiled with another
   default convention (/Gz, -mrtd: libFANTOMIO.dll.a also has the names
   that -mrtd leaves undecorated) still calls them right; 64-bit Windows
   and Linux have one C convention only. */
#if defined(_WIN32) && !defined(_WIN64)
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
)",
           wrap("Left out: the decorated aliases of the " + aliased_families(false) + " names (\"" +
                    alias_of(a) + "\" ...), which are not C identifiers; they are the same " +
                    "functions as the " + aliased_families(true) + " names.",
                " *", " *")
               .c_str());
    h_comment(h_family_text(shapes::CDC, {}), true);
    h_part(shapes::CDC, true);
    printf("\n#if defined(_WIN64)\n");
    h_comment("64-bit Windows (bin64/FANTOMIO.dll): every family in the one x64 convention, " +
                  x64_rules() +
                  ".  The names of an operation are one function, so every compiler calls "
                  "every family, MSVC included, and each takes its arguments in the order "
                  "declared, " +
                  reversed_names() + " too (" + reversed_names("fantomio_") +
                  " stay for code that builds for both).",
              true);
    for (Family f : {shapes::STD, shapes::REG}) {
        std::string gap = gap_sentence(f);
        h_comment(upper_first(family_word(f)) + " family (" + names_of(f, as_is) + ")." +
                      (gap.empty() ? "" : "  " + gap),
                  false);
        h_part(f, false, true);
    }
    printf("\n#elif defined(_WIN32)\n");
    h_comment(h_family_text(shapes::STD, {shapes::CDC}), true);
    h_part(shapes::STD, false);
    printf("\n/*\n%s\n", wrap(h_family_text(shapes::REG, {shapes::CDC, shapes::STD}) +
                                  "  GCC and Clang express it with regparm (integers in "
                                  "registers) and stdcall (the callee pops the doubles).",
                              " *", " *")
                             .c_str());
    printf(R"( *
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

const char *pas_type(char kind) { return shapes::kind(kind).pascal_type; }

/* "(N: LongInt; VALEUR: Double)": arguments of one type run together. */
std::string pas_params(const Export &e)
{
    std::vector<std::string> names = arg_names(e);
    if (names.empty())
        return "";
    std::string p = "(";
    for (size_t i = 0; i < names.size(); ++i) {
        bool last_of_run =
            i + 1 == names.size() || strcmp(pas_type(e.args[i + 1]), pas_type(e.args[i]));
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
    printf("function %s%s: %s; %s; external FANTOMIO_DLL name '%s';\n", e.name,
           pas_params(e).c_str(), pas_type(e.result), family_word(e.family), e.name);
}

struct PasBlock {
    std::vector<Group> groups;
    const char *register_text, *stdcall_text, *cdecl_text;
};

// clang-format off
const PasBlock PAS_BLOCKS[] = {
    {{CORE},
     "Core operations: analog inputs 0-3 (integer and double views), the analog output 0 (two "
     "views, remembered separately), binary inputs 0-1, relays 0-3, and the device's two texts.",
     "Core operations.", "Core operations."},
    {{PARAM}, "", "Parameter-text entry points: the title or the detail, whatever N.", ""},
    {{REAL},
     "Real-indexed: the channel number (and a relay state) as a Double, rounded to the nearest "
     "whole number, ties to even; every result a Double.",
     "Real-indexed.", "Real-indexed."},
    {{SINGLE, POINTER},
     "Results through a pointer to library-owned storage, which holds the value until the same "
     "entry point is called again; psad reads VALEUR^ once.",
     "Single precision (stdeas is 77.77 whatever N), and results through a pointer.",
     "Single precision, and a Single read through a pointer."},
    {{TEXT}, "",
     "Texts: arguments read as numbers (nil or a non-number reads as 0); values written as "
     "22-character number texts such as '\1" "3.33330000000000E+002', names unchanged.",
     "Texts."},
};
// clang-format on

void write_pas()
{
    const Export &a = first_aliased();
    std::string reg = "The register family is Pascal's own register convention: " +
                      rules_of(shapes::REG, {}, false) + ".  So every entry point, " +
                      reversed_names() +
                      " included, is declared here with its parameters in their natural order.";
    std::string win64 = "On Win64 (Free Pascal's x86_64-win64, Delphi's Win64 platform), for the "
                        "64-bit DLL bin64/FANTOMIO.dll, the compilers take every convention "
                        "directive below for the one x64 convention, which is the DLL's for "
                        "every family: the same declarations call it there.";
    std::string aliases = "The " + aliased_families(false) +
                          " names also have decorated aliases (" + a.name + " is also '" +
                          alias_of(a) +
                          "'); they are the same functions, so they are not declared again here.";
    printf(R"({
  fantomio.pas: every entry point of FANTOMIO.dll, the driver of the
  "Appareil fictif", for Pascal hosts (Free Pascal and Delphi-style
  compilers, i386-win32 and x86_64-win64).  Written by tools/gen-exports
  from exports/table.h; do not edit.

  Integers are 32-bit LongInt; texts are zero-terminated PAnsiChar strings
  of 8-bit characters owned by the library (never change or free them); a
  channel the device does not have answers FANTOMIO_NO_CHANNEL_INT,
  FANTOMIO_NO_CHANNEL_REAL or ''.

%s

%s

%s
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
)",
           wrap(reg, " ", " ").c_str(), wrap(win64, " ", " ").c_str(),
           wrap(aliases, " ", " ").c_str());
    for (int i = 0; i < 3; ++i) {
        Family f = (Family)i;
        std::string gap = gap_sentence(f);
        printf("\n{ ---- %s family ---- }\n", upper_first(family_word(f)).c_str());
        printf("\n%s }\n", wrap(upper_first(names_of(f, as_is)) + ": " + who_pops(f) +
                                    " removes the arguments." + (gap.empty() ? "" : "  " + gap),
                                "{", " ")
                               .c_str());
        for (const PasBlock &b : PAS_BLOCKS) {
            const char *text = f == shapes::REG   ? b.register_text
                               : f == shapes::STD ? b.stdcall_text
                                                  : b.cdecl_text;
            bool any = false;
            for (const Export &e : EXPORTS) {
                bool in = false;
                for (Group g : b.groups)
                    in = in || operation(e).group == g;
                if (e.family != f || !in)
                    continue;
                if (!any)
                    printf("\n%s }\n", wrap(text, "{", " ").c_str());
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
           "# The operation is the export's stem, its name without its family (stdea, _cea and\n"
           "# ea are all \"ea\"; pstdead is \"pead\"): the name of the module's function.\n"
           "EXPORTS = (\n");
    for (const Export &e : EXPORTS) {
        std::vector<std::string> types, names;
        std::vector<std::string> n = arg_names(e);
        for (size_t i = 0; i < n.size(); ++i) {
            types.push_back(ref_word(e.args[i]));
            names.push_back(lower(n[i]));
        }
        printf("    (%s, %s, %s, %s, %s, %s),\n", py_str(e.name).c_str(),
               py_str(family_word(e.family)).c_str(), py_str(e.stem).c_str(),
               py_tuple(types).c_str(), py_tuple(names).c_str(),
               py_str(ref_word(e.result)).c_str());
    }
    printf(")\n\n# What each operation does.\nWHAT = {\n");
    for (const Operation &o : OPERATIONS)
        printf("    %s: %s,\n", py_str(o.stem).c_str(), py_str(o.what).c_str());
    printf(
        "}\n\n# The ctypes type of each type: a name in ctypes, or POINTER(name).\nCTYPES = {\n");
    std::vector<std::string> seen;
    for (const shapes::Kind &k : shapes::KINDS) {
        bool again = false;
        for (const shapes::Kind &o : shapes::KINDS)
            if (&o < &k && !strcmp(o.reference, k.reference)) {
                if (strcmp(o.ctypes, k.ctypes))
                    die(std::string("the kinds ") + o.code + " and " + k.code + " are both " +
                        k.reference + " with other ctypes types");
                again = true;
            }
        if (!again)
            printf("    %s: %s,\n", py_str(k.reference).c_str(), py_str(k.ctypes).c_str());
    }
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
