/*
 * libfantomio.so: the entry points of FANTOMIO.dll that make sense on
 * Linux, made from the same export table: every cdecl row ("_c" names and
 * pceas) and the parameter-text rows, in the platform's own C convention,
 * with doubles and singles as real floating-point arguments and results.
 * The stdcall and register families have no meaning here and are left out.
 *
 * Values cross as bit patterns inside, as in the DLL, and are converted
 * only at the boundary, by copying bits.
 */
#include <string.h>

#include "numtext.h"
#include "ops.h"
#include "table.h"

namespace {

inline f64 bits64(double d) { f64 b; memcpy(&b, &d, 8); return b; }
inline double real64(f64 b) { double d; memcpy(&d, &b, 8); return d; }
inline double real64(Double r) { return real64(f64_of_double(r)); }
inline op::f32 bits32(float f) { op::f32 b; memcpy(&b, &f, 4); return b; }
inline float real32(op::f32 b) { float f; memcpy(&f, &b, 4); return f; }

/* A value result as number text, in the entry point's own buffer. */
inline const char *ret_text(char *buf, Double v)
{
    CHAINEDENOMBRE(f64_of_double(v), buf);
    return buf;
}

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

#define DEF_I_I(name, o)  EXPORT int32_t name(int32_t n) { return op::o(n); }
#define DEF_T_I(name, o)  EXPORT const char *name(int32_t n) { return op::o(n); }
#define DEF_D_I(name, o)  EXPORT double name(int32_t n) { f64 slot; return real64(op::o(n, slot)); }
#define DEF_I_II(name, o) EXPORT int32_t name(int32_t n, int32_t v) { return op::o(n, v); }
#define DEF_D_ID(name, o)                                                    \
    EXPORT double name(int32_t n, double v) { f64 b = bits64(v); return real64(op::o(n, b)); }
#define DEF_T_V(name, o)  EXPORT const char *name(void) { return op::o(); }
#define DEF_D_D(name, o)                                                     \
    EXPORT double name(double x) { f64 slot; return real64(op::o(bits64(x), slot)); }
#define DEF_T_D(name, o)  EXPORT const char *name(double x) { return op::o(bits64(x)); }
#define DEF_D_DD(name, o)                                                    \
    EXPORT double name(double x, double y) { return real64(op::o(bits64(x), bits64(y))); }
#define DEF_S_I(name, o)  EXPORT float name(int32_t n) { return real32(op::o(n)); }
#define DEF_S_IS(name, o)                                                    \
    EXPORT float name(int32_t n, float v) { return real32(op::o(n, bits32(v))); }
/* A single through a pointer: one static slot per entry point. */
#define DEF_PS_I(name, o)                                                    \
    EXPORT float *name(int32_t n)                                            \
    {                                                                        \
        static float slot;                                                   \
        slot = real32(op::o(n));                                             \
        return &slot;                                                        \
    }
/* Texts: arguments read as numbers, the first before the second; a value
   result in a static buffer of the entry point. */
#define DEF_V_T(name, o)                                                     \
    EXPORT const char *name(const char *x)                                   \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        f64 slot;                                                            \
        return ret_text(buf, op::o(NOMBREDUTEXTE(x), slot));                 \
    }
#define DEF_V_TT(name, o)                                                    \
    EXPORT const char *name(const char *x, const char *y)                    \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        f64 a = NOMBREDUTEXTE(x);                                            \
        f64 b = NOMBREDUTEXTE(y);                                            \
        return ret_text(buf, op::o(a, b));                                   \
    }
#define DEF_N_T(name, o) EXPORT const char *name(const char *x) { return op::o(NOMBREDUTEXTE(x)); }

/* Which rows: every cdecl row; of the stdcall rows only those of the four
   parameter-text operations, picked by their operation's name
   (IS_PARAM(o) is 1 for them, 0 for any other). */
#define PARAM_titre_param        ~, 1
#define PARAM_detail_param       ~, 1
#define PARAM_titre_paramdouble  ~, 1
#define PARAM_detail_paramdouble ~, 1
#define SECOND_(a, b, ...) b
#define SECOND(...) SECOND_(__VA_ARGS__)
#define IS_PARAM(o) SECOND(PARAM_##o, 0, ~)
#define IF_0(x)
#define IF_1(x) x
#define IF_(c) IF_##c
#define IF(c) IF_(c)

#define ROW_CDC(shape, name, o) DEF_##shape(name, o)
#define ROW_STD(shape, name, o) IF(IS_PARAM(o))(DEF_##shape(name, o))
#define ROW_REG(shape, name, o)

#define FANTOMIO_E(shape, fam, name, o) ROW_##fam(shape, name, o)
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
