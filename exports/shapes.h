/*
 * The shapes and families of the export table (table.h), defined once.
 *
 * A shape says what an entry point takes and gives at the boundary: its
 * argument kinds in declaration order and its result kind.  A family says
 * how a call lays those out and who removes them.  The entry points'
 * conventions (conventions.h), the module definitions, the export
 * reference and the host kit with their prose on the families
 * (tools/gen-exports), the probe's calls and the test hosts' raw calls all
 * follow from these tables and the rules below.
 *
 * Kinds: i integer (signed 32-bit), d double, f single, t text (pointer to
 * a zero-terminated 8-bit string), p pointer to double; results also P
 * (pointer to double) and Q (pointer to single).  How each is written:
 * FANTOMIO_KIND_TABLE.
 *
 * FANTOMIO_SHAPE_<shape> is: args, result, and for the register family the
 * integer and pointer arguments in registers and whether the callee removes
 * stack arguments.  The last two follow from the arguments (the rules
 * below check them at compile time); they are written out because the
 * compiler's convention attributes take only plain numbers.
 */
#ifndef FANTOMIO_EXPORTS_SHAPES_H
#define FANTOMIO_EXPORTS_SHAPES_H

/*                            args  result  registers  pops */
// clang-format off
#define FANTOMIO_SHAPE_I_I    "i",  'i',    1,         0   /* an integer of a channel */
#define FANTOMIO_SHAPE_T_I    "i",  't',    1,         0   /* a name of a channel */
#define FANTOMIO_SHAPE_D_I    "i",  'd',    1,         0   /* a double of a channel */
#define FANTOMIO_SHAPE_I_II   "ii", 'i',    2,         0   /* an integer written */
#define FANTOMIO_SHAPE_D_ID   "id", 'd',    1,         1   /* a double written */
#define FANTOMIO_SHAPE_T_V    "",   't',    0,         0   /* a text of the device */
#define FANTOMIO_SHAPE_D_D    "d",  'd',    0,         1   /* real-indexed: a double */
#define FANTOMIO_SHAPE_T_D    "d",  't',    0,         1   /* real-indexed: a name */
#define FANTOMIO_SHAPE_D_DD   "dd", 'd',    0,         1   /* real-indexed: a write */
#define FANTOMIO_SHAPE_S_I    "i",  'f',    1,         0   /* a single of a channel */
#define FANTOMIO_SHAPE_S_IS   "if", 'f',    1,         1   /* a single written */
#define FANTOMIO_SHAPE_PD_I   "i",  'P',    1,         0   /* a double through a pointer */
#define FANTOMIO_SHAPE_PD_IP  "ip", 'P',    2,         0   /* a double written through one */
#define FANTOMIO_SHAPE_PS_I   "i",  'Q',    1,         0   /* a single through a pointer */
#define FANTOMIO_SHAPE_V_T    "t",  't',    1,         0   /* texts: a value as number text */
#define FANTOMIO_SHAPE_N_T    "t",  't',    1,         0   /* texts: a name */
#define FANTOMIO_SHAPE_V_TT   "tt", 't',    2,         0   /* texts: a write, its value as text */
// clang-format on

// clang-format off
#define FANTOMIO_SHAPE_ARGS(shape)   FANTOMIO_SHAPE_FIELD_(FANTOMIO_SHAPE_ARGS_, FANTOMIO_SHAPE_##shape)
#define FANTOMIO_SHAPE_RESULT(shape) FANTOMIO_SHAPE_FIELD_(FANTOMIO_SHAPE_RESULT_, FANTOMIO_SHAPE_##shape)
#define FANTOMIO_SHAPE_REGS(shape)   FANTOMIO_SHAPE_FIELD_(FANTOMIO_SHAPE_REGS_, FANTOMIO_SHAPE_##shape)
#define FANTOMIO_SHAPE_POPS(shape)   FANTOMIO_SHAPE_FIELD_(FANTOMIO_SHAPE_POPS_, FANTOMIO_SHAPE_##shape)
#define FANTOMIO_SHAPE_FIELD_(field, ...) field(__VA_ARGS__)
#define FANTOMIO_SHAPE_ARGS_(args, result, regs, pops) args
#define FANTOMIO_SHAPE_RESULT_(args, result, regs, pops) result
#define FANTOMIO_SHAPE_REGS_(args, result, regs, pops) regs
#define FANTOMIO_SHAPE_POPS_(args, result, regs, pops) pops
// clang-format on

/*
 * The kinds, one line each: the code the shapes use; bytes on the stack;
 * whether it is floating point (never in a register; a result in ST(0),
 * others in EAX); its word in a decorated alias; and how each host and
 * tool writes it: C, Pascal, the export reference (and the Python
 * module), ctypes, the probe's declarations.
 */
/*                code bytes fp alias      C                 Pascal       reference  ctypes               probe */
// clang-format off
#define FANTOMIO_KIND_TABLE                                                                                            \
    FANTOMIO_KIND('i', 4,    0, "LONGINT", "int ",           "LongInt",   "int",     "c_int32",           "int ")      \
    FANTOMIO_KIND('d', 8,    1, "DOUBLE",  "double ",        "Double",    "double",  "c_double",          "double ")   \
    FANTOMIO_KIND('f', 4,    1, "SINGLE",  "float ",         "Single",    "single",  "c_float",           "single ")   \
    FANTOMIO_KIND('t', 4,    0, "PCHAR",   "const char *",   "PAnsiChar", "text",    "c_char_p",          "text ")     \
    FANTOMIO_KIND('p', 4,    0, "PDOUBLE", "const double *", "PDouble",   "double*", "POINTER(c_double)", "double *")  \
    FANTOMIO_KIND('P', 4,    0, "PDOUBLE", "double *",       "PDouble",   "double*", "POINTER(c_double)", "double *")  \
    FANTOMIO_KIND('Q', 4,    0, "PSINGLE", "float *",        "PSingle",   "single*", "POINTER(c_float)",  "single *")
// clang-format on

/*
 * The families and their rules, one line each: the word for it; the
 * prefix of its names; how many of the integer and pointer arguments
 * travel in registers (REGISTERS, in declaration order; the others, and
 * every double and single, on the stack); whether the callee removes the
 * stack arguments; whether the first stack argument lies nearest the
 * return address (pushed last to first) or the last (pushed in
 * declaration order); whether its names have a decorated alias
 * (alias_of in exports/table_view.h).  Results come back alike in every
 * family: floating-point kinds in ST(0), rounded to their type, the
 * others in EAX.
 */
/*                       word        prefix registers callee-pops first-nearest aliased */
// clang-format off
#define FANTOMIO_FAMILY_TABLE                                                       \
    FANTOMIO_FAMILY(REG, "register", "",    3,        1,          0,            0)  \
    FANTOMIO_FAMILY(STD, "stdcall",  "std", 0,        1,          1,            0)  \
    FANTOMIO_FAMILY(CDC, "cdecl",    "_c",  0,        0,          1,            1)
// clang-format on

#ifdef __cplusplus

#include <stdint.h>

namespace shapes {

enum Family {
#define FANTOMIO_FAMILY(fam, word, prefix, registers, callee_pops, first_nearest, aliased) fam,
    FANTOMIO_FAMILY_TABLE
#undef FANTOMIO_FAMILY
};

struct FamilyRules {
    const char *word, *prefix;
    int registers;
    bool callee_pops, first_nearest, aliased;
};

inline constexpr FamilyRules FAMILIES[] = {
#define FANTOMIO_FAMILY(fam, word, prefix, registers, callee_pops, first_nearest, aliased)         \
    {word, prefix, registers, callee_pops, first_nearest, aliased},
    FANTOMIO_FAMILY_TABLE
#undef FANTOMIO_FAMILY
};

/* The registers of integer and pointer arguments, in order, and of results. */
inline constexpr const char *REGISTERS[] = {"EAX", "EDX", "ECX"};
inline constexpr const char RESULT_REGISTER[] = "EAX", FP_RESULT_REGISTER[] = "ST(0)";

struct Kind {
    char code;
    int bytes;
    bool floating;
    const char *alias, *c_type, *pascal_type, *reference, *ctypes, *probe;
};

inline constexpr Kind KINDS[] = {
#define FANTOMIO_KIND(code, bytes, fp, alias, c, pas, reference, ctypes, probe)                    \
    {code, bytes, fp, alias, c, pas, reference, ctypes, probe},
    FANTOMIO_KIND_TABLE
#undef FANTOMIO_KIND
};

/* The line of a kind's code (the first line for an unknown code, which
   the tools' table checks refuse). */
constexpr const Kind &kind(char code)
{
    for (const Kind &k : KINDS)
        if (k.code == code)
            return k;
    return KINDS[0];
}

/* Bytes of an argument on the stack. */
constexpr int size_of(char code) { return kind(code).bytes; }

/* Floating-point arguments never travel in registers. */
constexpr bool floating(char code) { return kind(code).floating; }

/* Whether an argument travels in a register: the family's first integer
   and pointer arguments. */
constexpr bool in_register(Family f, const char *args, int i)
{
    if (floating(args[i]))
        return false;
    int before = 0;
    for (int k = 0; k < i; k++)
        before += !floating(args[k]);
    return before < FAMILIES[f].registers;
}

/* Integer and pointer arguments in registers (register family). */
constexpr int registers(const char *args)
{
    int n = 0;
    for (int i = 0; args[i]; i++)
        n += in_register(REG, args, i);
    return n;
}

/* Bytes of arguments on the stack. */
constexpr int stack_bytes(Family f, const char *args)
{
    int n = 0;
    for (int i = 0; args[i]; i++)
        if (!in_register(f, args, i))
            n += size_of(args[i]);
    return n;
}

/* Bytes the called function removes. */
constexpr int popped(Family f, const char *args)
{
    return FAMILIES[f].callee_pops ? stack_bytes(f, args) : 0;
}

/* Whether the first stack argument lies nearest the return address. */
constexpr bool first_nearest(Family f) { return FAMILIES[f].first_nearest; }

/*
 * A call laid out by the family's rules: argw[i] holds the words of
 * argument i (two for a double, the low word first).  regs receives EAX,
 * EDX, ECX; words the stack words, words[0] nearest the return address;
 * returns how many stack words there are.
 */
inline int lay_out(Family f, const char *args, const uint32_t (*argw)[2], uint32_t regs[3],
                   uint32_t words[16])
{
    int nargs = 0, nw = 0, nr = 0;
    while (args[nargs])
        nargs++;
    regs[0] = regs[1] = regs[2] = 0;
    for (int k = 0; k < nargs; k++) {
        int i = first_nearest(f) ? k : nargs - 1 - k;
        if (in_register(f, args, i))
            continue;
        for (int w = 0; w < size_of(args[i]) / 4; w++)
            words[nw++] = argw[i][w];
    }
    for (int i = 0; i < nargs; i++)
        if (in_register(f, args, i))
            regs[nr++] = argw[i][0];
    return nw;
}

}   // namespace shapes

/* The register columns of a shape are what the rules make of its
   arguments. */
// clang-format off
#define FANTOMIO_SHAPE_CHECK(shape)                                                      \
    static_assert(FANTOMIO_SHAPE_REGS(shape) == shapes::registers(FANTOMIO_SHAPE_ARGS(shape)) && \
                      FANTOMIO_SHAPE_POPS(shape) ==                                       \
                          (shapes::popped(shapes::REG, FANTOMIO_SHAPE_ARGS(shape)) > 0), \
                  #shape ": the register columns are not what its arguments make")
// clang-format on

#endif

#endif
