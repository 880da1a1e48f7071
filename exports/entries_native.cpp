/*
 * libfantomio.so: the entry points of FANTOMIO.dll that make sense on
 * Linux, the rows of the export table marked for it (the cdecl rows and
 * the parameter-text rows), in the platform's own C convention, with
 * doubles and singles as real floating-point arguments and results.
 *
 * Values cross as bit patterns inside, as in the DLL, and are converted
 * only at the boundary, by copying bits.
 */
#include "fp/bits.h"
#include "exports/ops.h"
#include "exports/table.h"
#include "exports/texts.h"

namespace {

inline double real64(Double r) { return double_of(f64_of_double(r)); }

}   // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

// clang-format off
#define DEF_I_I(name, o)  EXPORT int32_t name(int32_t n) { return op::o(n); }
#define DEF_T_I(name, o)  EXPORT const char *name(int32_t n) { return op::o(n); }
#define DEF_D_I(name, o)  EXPORT double name(int32_t n) { f64 slot; return real64(op::o(n, slot)); }
#define DEF_I_II(name, o) EXPORT int32_t name(int32_t n, int32_t v) { return op::o(n, v); }
// clang-format on
#define DEF_D_ID(name, o)                                                                          \
    EXPORT double name(int32_t n, double v)                                                        \
    {                                                                                              \
        f64 b = bits_of(v);                                                                        \
        return real64(op::o(n, b));                                                                \
    }
#define DEF_T_V(name, o)                                                                           \
    EXPORT const char *name(void) { return op::o(); }
#define DEF_D_D(name, o)                                                                           \
    EXPORT double name(double x)                                                                   \
    {                                                                                              \
        f64 slot;                                                                                  \
        return real64(op::o(bits_of(x), slot));                                                    \
    }
#define DEF_T_D(name, o)                                                                           \
    EXPORT const char *name(double x) { return op::o(bits_of(x)); }
#define DEF_D_DD(name, o)                                                                          \
    EXPORT double name(double x, double y)                                                         \
    {                                                                                              \
        f64 b = bits_of(y);                                                                        \
        return real64(op::o(bits_of(x), b));                                                       \
    }
#define DEF_S_I(name, o)                                                                           \
    EXPORT float name(int32_t n)                                                                   \
    {                                                                                              \
        f64 slot;                                                                                  \
        return float_of(op::f32_of_single(op::o(n, slot)));                                        \
    }
#define DEF_S_IS(name, o)                                                                          \
    EXPORT float name(int32_t n, float v)                                                          \
    {                                                                                              \
        f64 wide = f64_of_f32(bits_of(v));                                                         \
        return float_of(op::f32_of_single(op::o(n, wide, bits_of(v))));                            \
    }
/* A single through a pointer: one static slot per entry point. */
// clang-format off
#define DEF_PS_I(name, o)                                                    \
    EXPORT float *name(int32_t n)                                            \
    {                                                                        \
        static float slot;                                                   \
        slot = float_of(op::o(n));                                           \
        return &slot;                                                        \
    }
// clang-format on
/* Texts: a value result in a static buffer of the entry point (texts.h). */
// clang-format off
#define DEF_V_T(name, o)                                                     \
    EXPORT const char *name(const char *x)                                   \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        return texts::value_of_text<op::o>(x, buf);                                  \
    }
// clang-format on
// clang-format off
#define DEF_V_TT(name, o)                                                    \
    EXPORT const char *name(const char *x, const char *y)                    \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        return texts::value_of_texts<op::o>(x, y, buf);                              \
    }
// clang-format on
#define DEF_N_T(name, o)                                                                           \
    EXPORT const char *name(const char *x) { return texts::name_of_text<op::o>(x); }

#define ROW_1(shape, name, o) DEF_##shape(name, o)
#define ROW_0(shape, name, o)
#define FANTOMIO_E(shape, fam, name, stem, o, so) ROW_##so(shape, name, o)
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
