/*
 * The entry points of FANTOMIO.dll, one per line of the export table.
 *
 * Each shape below says how an entry point of that shape takes its
 * arguments and gives its result; each family says who pops the stack.
 * Doubles and singles are taken from the stack as bit patterns (DoubleArg,
 * SingleArg).  Two roundings are the x87's, on purpose, and only after
 * the host's control word has been read and found to round as the rule
 * does (fp/controlword.h), for operands that raise nothing: the channel
 * of an entry point whose result takes an x87 register anyway (FLD and
 * FISTP, exports/channel.h), and a single result narrowed from a double
 * (FST, ret_single()).  Under any other word, and for every other value,
 * integer instructions do the work.  Results are loaded onto the x87
 * stack, which the precision and rounding modes do not touch: ordinary
 * values straight from where they lie; denormals and signalling NaNs,
 * which a load of their own format would signal, from their extended form
 * (an FLD of an 80-bit operand raises nothing).
 *
 * Internal symbols are "_x_<name>"; the module definition exports them
 * under their own names.
 */
#include "exports/conventions.h"
#include "numtext/numtext.h"
#include "exports/ops.h"
#include "exports/table.h"
#include "exports/texts.h"
#include "fp/controlword.h"
#include "fp/coverage.h"

namespace {

struct DoubleArg {
    f64 bits;
}; /* a double argument, 8 bytes on the stack */
struct SingleArg {
    f32 bits;
}; /* a single argument, 4 bytes on the stack */

/* Denormals and signalling NaNs (rare): from their extended form, loaded
   where it lies (no string move, which a host's direction flag would
   turn round). */
__attribute__((noinline, cold)) long double x87_load_f64(f64 b)
{
    X87Bits x = x87_of_f64(b);
    long double r;
    __asm__("fldt %1" : "=t"(r) : "m"(x));
    return r;
}
__attribute__((noinline, cold)) long double x87_load_f32(uint32_t b)
{
    return x87_load_f64(f64_of_f32(b));
}

/* A load of its own format raises nothing for a normal number, a zero, an
   infinity or a quiet NaN: for anything but a denormal or a signalling NaN.
   The high half alone tells a normal number, the commonest. */
inline bool loads_quietly_f64(const f64 &b)
{
    uint32_t hi, lo;
    __builtin_memcpy(&hi, (const char *)&b + 4, 4);
    hi &= 0x7FFFFFFFu;
    if (__builtin_expect(hi - 0x00100000u < 0x7FE00000u, 1))
        return true;
    __builtin_memcpy(&lo, &b, 4);
    return (hi | lo) == 0 || hi >= 0x7FF80000u || (hi == 0x7FF00000u && lo == 0);
}
inline bool loads_quietly_f32(f32 b)
{
    uint32_t a = b & 0x7FFFFFFFu;
    return a - 0x00800000u < 0x7F000000u || a == 0 || a >= 0x7FC00000u || a == 0x7F800000u;
}

/* A double result, loaded from where it lies; no store just before the
   load, which would stall it.  What is neither a normal number nor a zero
   is looked at out of line. */
__attribute__((noinline)) long double ret_f64_other(const f64 &b)
{
    long double r;
    if (loads_quietly_f64(b)) {
        __asm__("fldl %1" : "=t"(r) : "m"(b));
        return r;
    }
    return x87_load_f64(b);
}
inline long double ret_f64(const f64 &b)
{
    long double r;
    uint32_t hi;
    __builtin_memcpy(&hi, (const char *)&b + 4, 4);
    uint32_t lo;
    __builtin_memcpy(&lo, &b, 4);
    if (__builtin_expect((hi & 0x7FFFFFFFu) - 0x00100000u < 0x7FE00000u || ((hi << 1) | lo) == 0,
                         1)) {
        __asm__("fldl %1" : "=t"(r) : "m"(b));
        return r;
    }
    return ret_f64_other(b);
}
/* A whole number through FILD; FLDZ and FLD1 for ebdouble's 0 and 1 measured
   the same (stdebdouble(1.0): 4.4 ns). */
inline long double ret_f64(Double d)
{
    long double r;
    if (d.at)
        return ret_f64(*d.at);
    __asm__("fildl %1" : "=t"(r) : "m"(d.whole));
    return r;
}
inline long double ret_f32(f32 b)
{
    long double r;
    if (__builtin_expect(loads_quietly_f32(b), 1)) {
        __asm__("flds %1" : "=t"(r) : "m"(b));
        return r;
    }
    return x87_load_f32(b);
}

/*
 * A single result: its bits, or a double rounded to the nearest single.
 * The x87 rounds a double that lies inside the normal single range
 * (2^-126 to 2^127, so that no rounding overflows or underflows) as the
 * rule does when the host's control word rounds to nearest and masks the
 * inexact exception: FST to a single rounds by the rounding control alone,
 * and a normal double raises nothing else.  The register it uses is the
 * result's.  Any other value or control word takes the integer rule.
 */
__attribute__((noinline)) long double ret_f32_of(const f64 &b) { return ret_f32(f32_of_f64(b)); }

inline long double ret_single(op::Single s)
{
    if (!s.wide)
        return ret_f32(s.bits);
    uint16_t m;
    uint32_t cw = x87_control_word(m), hi;
    __builtin_memcpy(&hi, (const char *)s.wide + 4, 4);
    if (__builtin_expect(x87_rounds_as_the_rule(cw) &&
                             (hi & 0x7FFFFFFFu) - 0x38100000u < 0x47E00000u - 0x38100000u,
                         1)) {
        long double r;
        float t;
        __asm__("fldl %2\n\tfstps %0\n\tflds %0" : "=m"(t), "=t"(r) : "m"(*s.wide));
        return r;
    }
    FALLBACK_WHEN(!x87_rounds_as_the_rule(cw), single_control_word);
    FALLBACK_WHEN((hi & 0x7FFFFFFFu) - 0x38100000u >= 0x47E00000u - 0x38100000u, single_range);
    return ret_f32_of(*s.wide);
}

/* A double argument read where the host put it: with its address out, the
   compiler does not copy it in two halves first, which would stall the
   x87's load of it. */
inline const f64 &in_place(const DoubleArg &a)
{
    __asm__("" : : "r"(&a));
    return a.bits;
}

}   // namespace

/* Two stack arguments: the register family pushes them in declaration
   order, so the second lies nearest the return address. */
#define ARGS2_STD(a, b) a, b
#define ARGS2_CDC(a, b) a, b
#define ARGS2_REG(a, b) b, a

/* In the lab build, each entry point begins with two NOPs and has 32
   bytes of NOPs before it, which the lab's gate (lab/gate_win32.cpp)
   rewrites into its way in while the lab has work; 32-aligned, so that its
   first instructions lie in one fetch block however the build lays it out
   (a call of 2 ns costs a cycle more where they cross one). */
#if defined(FANTOMIO_LAB)
#define ENTRY_KEEP __attribute__((used, aligned(32), patchable_function_entry(34, 32)))
#else
#define ENTRY_KEEP
#endif
#define ENTRY_SYMBOL(name) "_x_" #name
#define ENTRY(shape, fam, name, ret, params)                                                       \
    extern "C" CC_##fam(shape) ENTRY_KEEP ret x_##name params __asm__(ENTRY_SYMBOL(name));         \
    extern "C" CC_##fam(shape) ret x_##name params

// clang-format off
#define DEF_I_I(fam, name, o)  ENTRY(I_I, fam, name, int32_t, (int32_t n)) { return op::o(n); }
#define DEF_T_I(fam, name, o)  ENTRY(T_I, fam, name, const char *, (int32_t n)) { return op::o(n); }
// clang-format on
/* Double results of one argument: the operation may make its value in the
   entry point's own frame. */
#define DEF_D_I(fam, name, o)                                                                      \
    ENTRY(D_I, fam, name, long double, (int32_t n))                                                \
    {                                                                                              \
        f64 slot;                                                                                  \
        return ret_f64(op::o(n, slot));                                                            \
    }
// clang-format off
#define DEF_I_II(fam, name, o) ENTRY(I_II, fam, name, int32_t, (int32_t n, int32_t v)) { return op::o(n, v); }
#define DEF_D_ID(fam, name, o) ENTRY(D_ID, fam, name, long double, (int32_t n, DoubleArg v)) { return ret_f64(op::o(n, v.bits)); }
#define DEF_T_V(fam, name, o)  ENTRY(T_V, fam, name, const char *, (void)) { return op::o(); }
// clang-format on
#define DEF_D_D(fam, name, o)                                                                      \
    ENTRY(D_D, fam, name, long double, (DoubleArg x))                                              \
    {                                                                                              \
        f64 slot;                                                                                  \
        return ret_f64(op::o(in_place(x), slot));                                                  \
    }
#define DEF_T_D(fam, name, o)                                                                      \
    ENTRY(T_D, fam, name, const char *, (DoubleArg x)) { return op::o(x.bits); }
// clang-format off
#define DEF_D_DD(fam, name, o)                                               \
    ENTRY(D_DD, fam, name, long double, (ARGS2_##fam(DoubleArg x, DoubleArg y)))                        \
    {                                                                                                 \
        return ret_f64(op::o(in_place(x), in_place(y)));                                              \
    }
// clang-format on
#define DEF_S_I(fam, name, o)                                                                      \
    ENTRY(S_I, fam, name, long double, (int32_t n))                                                \
    {                                                                                              \
        f64 slot;                                                                                  \
        return ret_single(op::o(n, slot));                                                         \
    }
#define DEF_S_IS(fam, name, o)                                                                     \
    ENTRY(S_IS, fam, name, long double, (int32_t n, SingleArg v))                                  \
    {                                                                                              \
        return ret_f32(op::o(n, v.bits));                                                          \
    }

/* Results through a pointer: one static slot per entry point, holding the
   value until that entry point is called again. */
// clang-format off
#define DEF_PD_I(fam, name, o)                                               \
    ENTRY(PD_I, fam, name, double *, (int32_t n))                            \
    {                                                                        \
        static f64 slot;                                                     \
        Double d = op::o(n, slot);                                           \
        if (d.at != &slot)                                                   \
            slot = f64_of_double(d);                                         \
        return (double *)&slot;                                              \
    }
// clang-format on
// clang-format off
#define DEF_PS_I(fam, name, o)                                               \
    ENTRY(PS_I, fam, name, float *, (int32_t n))                             \
    {                                                                        \
        static f32 slot;                                                 \
        slot = op::o(n);                                                     \
        return (float *)&slot;                                               \
    }
// clang-format on
/* The written double is read once; a null pointer writes nothing and
   answers the no-channel value. */
// clang-format off
#define DEF_PD_IP(fam, name, o)                                              \
    ENTRY(PD_IP, fam, name, double *, (int32_t n, const double *p))          \
    {                                                                        \
        static f64 slot;                                                     \
        f64 v;                                                               \
        if (p) {                                                             \
            __builtin_memcpy(&v, p, 8);                                      \
            slot = f64_of_double(op::o(n, v));                               \
        } else {                                                             \
            slot = NO_CHANNEL_REAL;                                          \
        }                                                                    \
        return (double *)&slot;                                              \
    }
// clang-format on

/* Texts: a value result written as number text into a static buffer of
   the entry point (texts.h). */
// clang-format off
#define DEF_V_T(fam, name, o)                                                \
    ENTRY(V_T, fam, name, const char *, (const char *x))                     \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        return texts::value_of_text<op::o>(x, buf);                                  \
    }
// clang-format on
// clang-format off
#define DEF_V_TT(fam, name, o)                                               \
    ENTRY(V_TT, fam, name, const char *, (const char *x, const char *y))     \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        return texts::value_of_texts<op::o>(x, y, buf);                              \
    }
// clang-format on
#define DEF_N_T(fam, name, o)                                                                      \
    ENTRY(N_T, fam, name, const char *, (const char *x)) { return texts::name_of_text<op::o>(x); }

#define FANTOMIO_E(shape, fam, name, stem, o, so)                                                  \
    FANTOMIO_SHAPE_CHECK(shape);                                                                   \
    DEF_##shape(fam, name, o)
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
