/*
 * The shapes and families of the export table (table.h), defined once.
 *
 * A shape says what an entry point takes and gives at the boundary: its
 * argument kinds in declaration order and its result kind.  A family says
 * how a call lays those out and who removes them.  The entry points'
 * conventions (conventions.h), the module definitions, the export
 * reference and the host kit (tools/gen-exports), the probe's calls and
 * the test hosts' raw calls all follow from these and the rules below.
 *
 * Kinds: i integer (signed 32-bit), d double, f single, t text (pointer to
 * a zero-terminated 8-bit string), p pointer to double; results also P
 * (pointer to double) and Q (pointer to single).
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
 * REG register: the first three integer and pointer arguments in EAX, EDX,
 *     ECX, in declaration order; double and single arguments on the stack,
 *     pushed in declaration order (the last nearest the return address);
 *     the callee removes them.
 * STD stdcall: every argument on the stack, pushed last to first (the first
 *     nearest the return address); the callee removes them.
 * CDC cdecl: as stdcall, but the caller removes them.  Every "_c" name also
 *     has a decorated alias (type_word() below).
 */
// clang-format off
#define FANTOMIO_FAMILY_TABLE                                               \
    FANTOMIO_FAMILY(REG, "register")                                        \
    FANTOMIO_FAMILY(STD, "stdcall")                                         \
    FANTOMIO_FAMILY(CDC, "cdecl")
// clang-format on

#ifdef __cplusplus

#include <stdint.h>

namespace shapes {

enum Family {
#define FANTOMIO_FAMILY(fam, word) fam,
    FANTOMIO_FAMILY_TABLE
#undef FANTOMIO_FAMILY
};

/* Bytes of an argument on the stack. */
constexpr int size_of(char kind) { return kind == 'd' ? 8 : 4; }

/* Floating-point arguments never travel in registers. */
constexpr bool floating(char kind) { return kind == 'd' || kind == 'f'; }

/* Whether an argument travels in a register: the register family's first
   three integer and pointer arguments. */
constexpr bool in_register(Family f, const char *args, int i)
{
    if (f != REG || floating(args[i]))
        return false;
    int before = 0;
    for (int k = 0; k < i; k++)
        before += !floating(args[k]);
    return before < 3;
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
constexpr int popped(Family f, const char *args) { return f == CDC ? 0 : stack_bytes(f, args); }

/* Whether the first stack argument lies nearest the return address
   (stdcall, cdecl) or the last (register). */
constexpr bool first_nearest(Family f) { return f != REG; }

/* The type word of a kind in a decorated alias. */
constexpr const char *type_word(char kind)
{
    return kind == 'i' ? "LONGINT" : kind == 'd' ? "DOUBLE" : kind == 'f' ? "SINGLE" : "PCHAR";
}

/* The decorated alias of a cdecl name: "_cname" is also "P$FANTOMIO_CNAME",
   then "$" and the word of each argument, then "$$" and the word of the
   result ("_csad" is "P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE").  Written
   to out (64 bytes hold every alias); false, and "", for a name without
   one (only the "_c" names have one). */
constexpr bool alias_of(const char *name, const char *args, char result, char out[64])
{
    int n = 0;
    auto put = [&](const char *w) {
        while (*w && n < 63)
            out[n++] = *w++;
    };
    out[0] = 0;
    if (name[0] != '_' || name[1] != 'c')
        return false;
    put("P$FANTOMIO_");
    for (const char *p = name + 1; *p && n < 63; p++)
        out[n++] = *p >= 'a' && *p <= 'z' ? (char)(*p - 'a' + 'A') : *p;
    for (const char *a = args; *a; a++) {
        put("$");
        put(type_word(*a));
    }
    put("$$");
    put(type_word(result));
    out[n] = 0;
    return true;
}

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
                          (shapes::stack_bytes(shapes::REG, FANTOMIO_SHAPE_ARGS(shape)) > 0), \
                  #shape ": the register columns are not what its arguments make")
// clang-format on

#endif

#endif
