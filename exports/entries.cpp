/*
 * The entry points of FANTOMIO.dll, one per line of the export table.
 *
 * Each shape below says how an entry point of that shape takes its
 * arguments and gives its result; each family says who pops the stack.
 * Doubles and singles are taken from the stack as bit patterns (DoubleArg,
 * SingleArg).  The x87 does the work where it gives the rule's bits and
 * raises nothing the host sees: the host's control word is read
 * (fp/controlword.h) and the value's class, from its bits, says what the
 * step can raise, which that word must mask.  So FLD and FISTP round the
 * channel of an entry point whose result takes an x87 register anyway
 * (exports/channel.h); FST narrows a double result to a single; FLD and
 * FSTP widen a single written, which rounds nothing.  Under any other
 * word, and for the classes whose result the bits tell at once (a channel
 * of 0, an infinity, a NaN made quiet), integer instructions do the work.
 * Results are loaded onto the x87 stack, which the precision and rounding
 * modes do not touch: straight from where they lie; a signalling NaN made
 * quiet first, as its load would make it; a denormal, where the host
 * unmasks the denormal exception that its load raises, from its extended
 * form (an FLD of an 80-bit operand raises nothing).  No path holds more
 * than the one x87 register that the result then takes.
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
#include "fp/fpuscope.h"
#include "fp/move8.h"

namespace {

struct DoubleArg {
    f64 bits;
}; /* a double argument, 8 bytes on the stack */
struct SingleArg {
    f32 bits;
}; /* a single argument, 4 bytes on the stack */

/* Denormals, where the host unmasks the denormal exception that their own
   load would raise: from their extended form, loaded where it lies (no
   string move, which a host's direction flag would turn round). */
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

/*
 * A double result, loaded from where it lies; no store just before the
 * load, which would stall it.  A load of its own format raises nothing for
 * a normal number, a zero, an infinity or a quiet NaN, which the high half
 * and, for the rarer ones, the low half tell, and for a denormal nothing
 * but the denormal exception, which gives its value exactly where the host
 * masks that exception.  A signalling NaN is made quiet, as its load would
 * make it, but before the load, which then raises nothing: by SSE moves
 * and an OR, whole, so that the load takes it from the store.
 */
static const f64 QUIET_BIT = 0x0008000000000000ull;

__attribute__((noinline, cold)) long double ret_f64_denormal(const f64 &b)
{
    FALLBACK(denormal_control_word);
    return x87_load_f64(b);
}
inline long double ret_f64(const f64 &b)
{
    long double r;
    uint32_t hi, lo;
    __builtin_memcpy(&hi, (const char *)&b + 4, 4);
    __builtin_memcpy(&lo, &b, 4);
    uint32_t a = hi & 0x7FFFFFFFu;
    uint16_t m;
    if (__builtin_expect(a - 0x00100000u < 0x7FE00000u, 1) || ((a << 12) | lo) == 0 ||
        a >= 0x7FF80000u || (a < 0x00100000u && x87_masks(x87_control_word(m), FPU_DENORMAL))) {
        __asm__("fldl %1" : "=t"(r) : "m"(b));
        return r;
    }
    if (a < 0x00100000u)
        return ret_f64_denormal(b);
    f64 q;
    __asm__("xorps %%xmm0, %%xmm0\n\txorps %%xmm1, %%xmm1\n\tmovlps %1, %%xmm0\n\t"
            "movlps %2, %%xmm1\n\torps %%xmm1, %%xmm0\n\tmovlps %%xmm0, %0"
            : "=m"(q)
            : "m"(b), "m"(QUIET_BIT)CLOBBERS_XMM01);
    __asm__("fldl %1" : "=t"(r) : "m"(q));
    return r;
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

/* A single result from its bits: a denormal where the host masks the
   denormal exception, as a double's; a signalling NaN made quiet first. */
__attribute__((noinline)) long double ret_f32_other(f32 b)
{
    long double r;
    if ((b & 0x7FFFFFFFu) < 0x00800000u) {
        uint16_t m;
        if (__builtin_expect(x87_masks(x87_control_word(m), FPU_DENORMAL), 1)) {
            __asm__("flds %1" : "=t"(r) : "m"(b));
            return r;
        }
        FALLBACK(single_denormal_control_word);
        return x87_load_f32(b);
    }
    f32 q = b | 0x00400000u;
    __asm__("flds %1" : "=t"(r) : "m"(q));
    return r;
}
inline long double ret_f32(f32 b)
{
    long double r;
    uint32_t a = b & 0x7FFFFFFFu;
    if (__builtin_expect(a - 0x00800000u < 0x7F000000u, 1) || (a << 9) == 0 || a >= 0x7FC00000u) {
        __asm__("flds %1" : "=t"(r) : "m"(b));
        return r;
    }
    return ret_f32_other(b);
}

/*
 * A single result: its bits, or a double rounded to the nearest single.
 * The x87 rounds a double to a single as the rule does when the host's
 * control word rounds to nearest and masks what the FST to a single, and
 * the loads around it, can raise for that double: from 2^-126 to just
 * below the largest single and a half unit (so that no rounding overflows
 * or underflows) the inexact exception alone; above, overflow too; below
 * 2^-126, underflow, and the denormal exception of a denormal's load.  FST
 * to a single rounds by the rounding control alone, and the register it
 * uses is the result's.  A zero raises nothing under any word; from 2^128
 * on, the result is an infinity, and of a NaN a quiet NaN, both known from
 * the bits; any other value under any other word takes the integer rule.
 */
inline bool narrows_inexactly(uint32_t a) { return a - 0x38100000u < 0x47EFFFFFu - 0x38100000u; }

__attribute__((noinline)) long double ret_single_other(const f64 &b, uint32_t cw)
{
    long double r;
    uint32_t hi, lo;
    __builtin_memcpy(&hi, (const char *)&b + 4, 4);
    __builtin_memcpy(&lo, &b, 4);
    uint32_t a = hi & 0x7FFFFFFFu;
    bool normal = narrows_inexactly(a);
    uint32_t masks = normal             ? FPU_INEXACT
                     : a >= 0x47E00000u ? FPU_INEXACT | FPU_OVERFLOW
                                        : FPU_INEXACT | FPU_UNDERFLOW | FPU_DENORMAL;
    if ((a | lo) == 0 /* a zero */ || x87_rounds_masking(cw, masks)) {
        float t;
        __asm__("fldl %2\n\tfstps %0\n\tflds %0" : "=m"(t), "=t"(r) : "m"(b));
        return r;
    }
    FALLBACK_WHEN(normal, single_control_word);
    FALLBACK_WHEN(!normal, single_range_masks);
    return ret_f32(f32_of_f64(b));
}
inline long double ret_single(op::Single s)
{
    if (!s.wide)
        return ret_f32(s.bits);
    uint16_t m;
    uint32_t cw = x87_control_word(m), hi;
    __builtin_memcpy(&hi, (const char *)s.wide + 4, 4);
    uint32_t a = hi & 0x7FFFFFFFu;
    /* Below 2^-126: zeros and denormals too, whose FST raises nothing or
       underflows, and whose loads are denormal operands. */
    uint32_t masks = a < 0x38100000u ? FPU_INEXACT | FPU_UNDERFLOW | FPU_DENORMAL : FPU_INEXACT;
    if (__builtin_expect(a < 0x47EFFFFFu && x87_rounds_masking(cw, masks), 1)) {
        long double r;
        float t;
        __asm__("fldl %2\n\tfstps %0\n\tflds %0" : "=m"(t), "=t"(r) : "m"(*s.wide));
        return r;
    }
    if (a >= 0x47F00000u) {
        /* An infinity, from 2^128 on; a NaN, quiet, its payload's top bits
           kept. */
        uint32_t lo;
        __builtin_memcpy(&lo, s.wide, 4);
        f32 q = (hi & 0x80000000u) | 0x7F800000u;
        if (a > 0x7FF00000u || (a == 0x7FF00000u && lo))
            q |= 0x00400000u | (hi & 0xFFFFFu) << 3 | lo >> 29;
        long double r;
        __asm__("flds %1" : "=t"(r) : "m"(q));
        return r;
    }
    return ret_single_other(*s.wide, cw);
}

/* A double argument read where the host put it: with its address out, the
   compiler does not copy it in two halves first, which would stall the
   x87's load of it. */
inline const f64 &in_place(const DoubleArg &a)
{
    __asm__("" : : "r"(&a));
    return a.bits;
}

inline const f32 &in_place(const SingleArg &a)
{
    __asm__("" : : "r"(&a));
    return a.bits;
}

/*
 * A single written (sas): widened exactly to a double for the operation,
 * which answers the single itself or where the double lies that rounds to
 * it.  FLD and FSTP widen it where its load raises nothing, which they
 * round nothing and raise nothing whatever the host's control word, the
 * double stored whole; the single itself is then loaded where it lies.  A
 * denormal single is widened so where the host masks the denormal
 * exception, and otherwise, as a signalling NaN is, on its bits.
 */
inline bool loads_quietly_f32(uint32_t a) /* a: the single's bits but the sign */
{
    return a - 0x00800000u < 0x7F000000u || (a << 9) == 0 || a >= 0x7FC00000u;
}
typedef op::Single (*SingleWrite)(int32_t, const f64 &, f32);
/* A denormal single under a word that unmasks the denormal exception:
   widened on its bits.  (Out of the template below: a marker in a
   template's instance is not counted.) */
__attribute__((noinline, cold)) void widen_denormal(f32 b, f64 &wide)
{
    FALLBACK(single_written_denormal);
    store8(&wide, f64_of_f32(b));
}
template <SingleWrite o> inline long double single_written(int32_t n, const f32 &b)
{
    uint32_t a = b & 0x7FFFFFFFu;
    uint16_t m;
    f64 wide;
    if (__builtin_expect(loads_quietly_f32(a), 1) ||
        (a < 0x00800000u && x87_masks(x87_control_word(m), FPU_DENORMAL))) {
        long double t;
        __asm__("flds %1" : "=t"(t) : "m"(b));
        __asm__("fstpl %0" : "=m"(wide) : "t"(t) : "st");
        op::Single s = o(n, wide, b);
        if (!s.wide && s.bits == b) {
            __asm__("flds %1" : "=t"(t) : "m"(b));
            return t;
        }
        return ret_single(s);
    }
    /* A signalling NaN, its payload kept, stored whole.  Measured slower:
       in two halves, which sad's 8-byte read then waits for (stdsas: 8.4 ns
       against 5.4); out of line (5.2 ns against 3.5). */
    if (a > 0x7F800000u) {
        store8_halves(&wide, b << 29, (b & 0x80000000u) | 0x7FF00000u | (a & 0x7FFFFFu) >> 3);
        op::Single s = o(n, wide, b);
        if (!s.wide && s.bits == (b | 0x00400000u)) { /* itself, made quiet */
            long double t;
            __asm__("flds %1" : "=t"(t) : "m"(s.bits));
            return t;
        }
        return ret_single(s);
    }
    widen_denormal(b, wide);
    return ret_single(o(n, wide, b));
}

}   // namespace

/* Two stack arguments: the register family pushes them in declaration
   order, so the second lies nearest the return address. */
#define ARGS2_STD(a, b) a, b
#define ARGS2_CDC(a, b) a, b
#define ARGS2_REG(a, b) b, a

/* In the lab build, each entry point begins with two NOPs and has 32
   bytes of NOPs before it, which the lab's gate (lab/gate_win32.cpp)
   rewrites into its way in while the lab has work; those 64-aligned, so
   that every entry point lies at the same place in its 64-byte lines
   however the build lays it out (a call of 2 ns costs a cycle more where
   its first instructions cross a fetch block; 32-aligned, a layout that
   put _cead at a line's start cost it 0.3 ns, 1.13 times the DLL). */
#if defined(FANTOMIO_LAB)
#define ENTRY_KEEP __attribute__((used, aligned(64), patchable_function_entry(34, 32)))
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
        return single_written<op::o>(n, in_place(v));                                              \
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
