/*
 * The entry points in the platform's own C convention, with doubles and
 * singles as real floating-point arguments and results:
 *  - libfantomio.so: the rows of the export table marked for it (the cdecl
 *    rows and the parameter-text rows), under their own names;
 *  - the 64-bit FANTOMIO.dll: the same rows and those whose entry points
 *    keep their results, as x_<name>, at whose addresses the module
 *    definition exports every name (exports/x64.h).
 *
 * Values cross as bit patterns inside, as in the 32-bit DLL, and are
 * converted only at the boundary, by copying bits: a double comes back in
 * XMM0 bit for bit, a signalling NaN too.
 */
#include "fp/bits.h"
#include "exports/ops.h"
#include "exports/shapes.h"
#include "exports/table.h"
#include "exports/texts.h"
#include "exports/x64.h"

namespace {

inline double real64(Double r) { return double_of(f64_of_double(r)); }

}   // namespace

/* In the lab library, the exported name is the lab's gate (lab/gate_native.cpp)
   and the entry point's own code is lab_inner_<name>. */
#if defined(FANTOMIO_LAB)
#define EXPORT extern "C" __attribute__((visibility("hidden")))
#define ENTRY_NAME(name) lab_inner_##name
#elif defined(_WIN64)
/* The whole-program link (cmake/win64.cmake) keeps what is marked so and
   what the entry point reaches: the module definition's names, which it
   does not see. */
#define EXPORT extern "C" __attribute__((externally_visible))
#define ENTRY_NAME(name) name
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#define ENTRY_NAME(name) name
#endif

// clang-format off
#define DEF_I_I(name, o)  EXPORT int32_t ENTRY_NAME(name)(int32_t n) { return op::o(n); }
#define DEF_T_I(name, o)  EXPORT const char *ENTRY_NAME(name)(int32_t n) { return op::o(n); }
#define DEF_D_I(name, o)  EXPORT double ENTRY_NAME(name)(int32_t n) { f64 slot; return real64(op::o(n, slot)); }
#define DEF_I_II(name, o) EXPORT int32_t ENTRY_NAME(name)(int32_t n, int32_t v) { return op::o(n, v); }
// clang-format on
#define DEF_D_ID(name, o)                                                                          \
    EXPORT double ENTRY_NAME(name)(int32_t n, double v)                                            \
    {                                                                                              \
        f64 b = bits_of(v);                                                                        \
        return real64(op::o(n, b));                                                                \
    }
#define DEF_T_V(name, o)                                                                           \
    EXPORT const char *ENTRY_NAME(name)(void) { return op::o(); }
#define DEF_D_D(name, o)                                                                           \
    EXPORT double ENTRY_NAME(name)(double x)                                                       \
    {                                                                                              \
        f64 slot;                                                                                  \
        return real64(op::o(bits_of(x), slot));                                                    \
    }
#define DEF_T_D(name, o)                                                                           \
    EXPORT const char *ENTRY_NAME(name)(double x) { return op::o(bits_of(x)); }
#define DEF_D_DD(name, o)                                                                          \
    EXPORT double ENTRY_NAME(name)(double x, double y)                                             \
    {                                                                                              \
        f64 b = bits_of(y);                                                                        \
        return real64(op::o(bits_of(x), b));                                                       \
    }
#define DEF_S_I(name, o)                                                                           \
    EXPORT float ENTRY_NAME(name)(int32_t n)                                                       \
    {                                                                                              \
        f64 slot;                                                                                  \
        return float_of(op::f32_of_single(op::o(n, slot)));                                        \
    }
#define DEF_S_IS(name, o)                                                                          \
    EXPORT float ENTRY_NAME(name)(int32_t n, float v)                                              \
    {                                                                                              \
        f64 wide = f64_of_f32(bits_of(v));                                                         \
        return float_of(op::f32_of_single(op::o(n, wide, bits_of(v))));                            \
    }
/* Results through a pointer: one static slot per entry point, holding the
   value until that entry point is called again.  psad reads the written
   double once; a null pointer writes nothing and answers the no-channel
   value. */
// clang-format off
#define DEF_PD_I(name, o)                                                    \
    EXPORT double *ENTRY_NAME(name)(int32_t n)                               \
    {                                                                        \
        static f64 slot;                                                     \
        Double d = op::o(n, slot);                                           \
        if (d.at != &slot)                                                   \
            slot = f64_of_double(d);                                         \
        return (double *)&slot;                                              \
    }
#define DEF_PD_IP(name, o)                                                   \
    EXPORT double *ENTRY_NAME(name)(int32_t n, const double *p)              \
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
// clang-format off
#define DEF_PS_I(name, o)                                                    \
    EXPORT float *ENTRY_NAME(name)(int32_t n)                                            \
    {                                                                        \
        static float slot;                                                   \
        slot = float_of(op::o(n));                                           \
        return &slot;                                                        \
    }
// clang-format on
/* Texts: a value result in a static buffer of the entry point (texts.h). */
// clang-format off
#define DEF_V_T(name, o)                                                     \
    EXPORT const char *ENTRY_NAME(name)(const char *x)                                   \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        return texts::value_of_text<op::o>(x, buf);                                  \
    }
// clang-format on
// clang-format off
#define DEF_V_TT(name, o)                                                    \
    EXPORT const char *ENTRY_NAME(name)(const char *x, const char *y)                    \
    {                                                                        \
        static char buf[CHAINE_MAX];                                         \
        return texts::value_of_texts<op::o>(x, y, buf);                              \
    }
// clang-format on
#define DEF_N_T(name, o)                                                                           \
    EXPORT const char *ENTRY_NAME(name)(const char *x) { return texts::name_of_text<op::o>(x); }

#if defined(_WIN64)
/* The other rows: those of the shapes whose entry points keep their
   results, which exports/x64.h names. */
// clang-format off
#define KEEPS_I_I   0
#define KEEPS_T_I   0
#define KEEPS_D_I   0
#define KEEPS_I_II  0
#define KEEPS_D_ID  0
#define KEEPS_T_V   0
#define KEEPS_D_D   0
#define KEEPS_T_D   0
#define KEEPS_D_DD  0
#define KEEPS_S_I   0
#define KEEPS_S_IS  0
#define KEEPS_PD_I  1
#define KEEPS_PD_IP 1
#define KEEPS_PS_I  1
#define KEEPS_V_T   1
#define KEEPS_N_T   0
#define KEEPS_V_TT  1
// clang-format on
#define ROW64(shape, name, o, so, keeps) ROW64_(shape, name, o, so, keeps)
#define ROW64_(shape, name, o, so, keeps) ROW64_##so##keeps(shape, name, o)
#define ROW64_10(shape, name, o) DEF_##shape(name, o)
#define ROW64_11(shape, name, o) DEF_##shape(name, o)
#define ROW64_01(shape, name, o) DEF_##shape(name, o)
#define ROW64_00(shape, name, o)
#define FANTOMIO_E(shape, fam, name, stem, o, so)                                                  \
    static_assert(KEEPS_##shape == x64::keeps_result(#shape, FANTOMIO_SHAPE_RESULT(shape)),        \
                  #shape ": KEEPS_" #shape " is not what exports/x64.h says");                     \
    ROW64(shape, x_##name, o, so, KEEPS_##shape)
#else
#define ROW_1(shape, name, o) DEF_##shape(name, o)
#define ROW_0(shape, name, o)
#define FANTOMIO_E(shape, fam, name, stem, o, so) ROW_##so(shape, name, o)
#endif
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
