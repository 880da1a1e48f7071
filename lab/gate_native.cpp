/*
 * The Linux lab library's gate: each exported name of libfantomio.so is a
 * function here that calls the entry point's own code
 * (exports/entries_native.cpp, built with FANTOMIO_LAB: lab_inner_<name>),
 * straight when the lab has nothing to do, else between the core's
 * begin_call() and end_call().  The platform's C convention leaves no
 * host state to look at: no x87, no bytes popped.
 */
#include <string.h>

#include "exports/table.h"
#include "lab/call.h"

const char lab::PLATFORM[] = "linux";

namespace {

uint64_t raw_of(int32_t v) { return (uint32_t)v; }
uint64_t raw_of(double v)
{
    uint64_t b;
    memcpy(&b, &v, 8);
    return b;
}
uint64_t raw_of(float v)
{
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
}
uint64_t raw_of(const void *p) { return (uint64_t)(uintptr_t)p; }

template <int ROW, class R, class... A> R through_lab(R (*inner)(A...), A... a)
{
    lab::Record r;
    r.logged = lab_logged[ROW];
    r.has_state = false;
    const uint64_t raw[] = {raw_of(a)..., 0};
    for (size_t i = 0; i < sizeof...(A); i++)
        r.args[i].raw = raw[i];
    lab::begin_call(r, ROW);
    R v = inner(a...);
    r.result = raw_of(v);
    lab::end_call(r, ROW);
    return v;
}

}   // namespace

/* Each shape's C types, its parameters and the arguments passed on (with
   a comma before them). */
// clang-format off
#define LAB_SIG_I_I   int32_t,      (int32_t a),               (a),    , a
#define LAB_SIG_T_I   const char *, (int32_t a),               (a),    , a
#define LAB_SIG_D_I   double,       (int32_t a),               (a),    , a
#define LAB_SIG_I_II  int32_t,      (int32_t a, int32_t b),    (a, b), , a, b
#define LAB_SIG_D_ID  double,       (int32_t a, double b),     (a, b), , a, b
#define LAB_SIG_T_V   const char *, (void),                    (),
#define LAB_SIG_D_D   double,       (double a),                (a),    , a
#define LAB_SIG_T_D   const char *, (double a),                (a),    , a
#define LAB_SIG_D_DD  double,       (double a, double b),      (a, b), , a, b
#define LAB_SIG_S_I   float,        (int32_t a),               (a),    , a
#define LAB_SIG_S_IS  float,        (int32_t a, float b),      (a, b), , a, b
#define LAB_SIG_PS_I  float *,      (int32_t a),               (a),    , a
#define LAB_SIG_V_T   const char *, (const char *a),           (a),    , a
#define LAB_SIG_N_T   const char *, (const char *a),           (a),    , a
#define LAB_SIG_V_TT  const char *, (const char *a, const char *b), (a, b), , a, b
// clang-format on

#define LAB_GATE(shape, name) LAB_GATE_(name, LAB_SIG_##shape)
#define LAB_GATE_(name, ...) LAB_GATE__(name, __VA_ARGS__)
#define LAB_GATE__(name, ret, params, args, ...)                                                   \
    extern "C" ret lab_inner_##name params;                                                        \
    extern "C" __attribute__((visibility("default"))) ret name params                              \
    {                                                                                              \
        if (__builtin_expect(!lab_active, 1))                                                      \
            return lab_inner_##name args;                                                          \
        return through_lab<lab::row_of(#name)>(lab_inner_##name __VA_ARGS__);                      \
    }

#define LAB_ROW_1(shape, name) LAB_GATE(shape, name)
#define LAB_ROW_0(shape, name)
#define FANTOMIO_E(shape, fam, name, stem, o, so) LAB_ROW_##so(shape, name)
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E

/* The gates test lab_active at each call. */
bool lab::gate_switch(bool) { return true; }

/* Load and unload.  A library cannot refuse its own load: refused settings
   leave every lab feature off, and fantomio_lab_status says why. */
__attribute__((constructor)) static void lab_load(void) { lab::load(); }
__attribute__((destructor)) static void lab_unload(void) { lab::unload(); }
