/*
 * BENCHEMPTY.dll: empty functions of the shapes that FANTOMIO.dll exports,
 * built with the same compiler flags and linked the same way.  A call to
 * one of these is the least that a call of that shape can cost, and is the
 * baseline the benchmark compares the device's entry points with.
 *
 * Each function does only what its shape needs at the boundary: it takes
 * its arguments where its family puts them and leaves a result where its
 * family expects it (EAX, or ST(0) for doubles and singles; in the 64-bit
 * build, where every family is the one x64 convention, RAX or XMM0).
 */
#include <windows.h>

#include "fp/ieee.h"

// clang-format off
#define REG1 __attribute__((regparm(1)))
#define STD  __attribute__((stdcall))
#define CDC  __attribute__((cdecl))
// clang-format on

/* Plain symbol names, as entries.cpp makes them; empty.def exports them.
   The 64-bit DLL's whole-program link keeps them as it keeps the entry
   points of entries_native.cpp. */
#if defined(__x86_64__)
#define EMPTY(cc, ret, name, params) extern "C" __attribute__((externally_visible)) ret name params
typedef double result_d;
typedef float result_s;
#else
#define EMPTY(cc, ret, name, params)                                                               \
    extern "C" cc ret name params __asm__("_" #name);                                              \
    extern "C" cc ret name params
typedef long double result_d; /* on the x87 stack */
typedef long double result_s;
#endif

static double slot;            /* the pointer-result shape hands out this */
static const char NAME[] = ""; /* and the name shapes this */

/* int(int) */
EMPTY(REG1, int, e_i_i_reg, (int n)) { return n; }
EMPTY(STD, int, e_i_i_std, (int n)) { return n; }
EMPTY(CDC, int, e_i_i_cdc, (int n)) { return n; }
/* double(int) */
EMPTY(REG1, result_d, e_d_i_reg, (int n)) { return n; }
EMPTY(STD, result_d, e_d_i_std, (int n)) { return n; }
EMPTY(CDC, result_d, e_d_i_cdc, (int n)) { return n; }
/* double(double): the register family's real-indexed shape is stdcall */
EMPTY(STD, result_d, e_d_d_std, (double x)) { return x; }
EMPTY(CDC, result_d, e_d_d_cdc, (double x)) { return x; }
/* single(int) */
EMPTY(STD, result_s, e_s_i_std, (int n)) { return (float)n; }
EMPTY(CDC, result_s, e_s_i_cdc, (int n)) { return (float)n; }
/* double(int, double): a write, its value back */
EMPTY(REG1 STD, result_d, e_d_id_reg, (int, double v)) { return v; }
EMPTY(STD, result_d, e_d_id_std, (int, double v)) { return v; }
EMPTY(CDC, result_d, e_d_id_cdc, (int, double v)) { return v; }
/* single(int, single) */
EMPTY(STD, result_s, e_s_is_std, (int, float v)) { return v; }
EMPTY(CDC, result_s, e_s_is_cdc, (int, float v)) { return v; }
/* double(double, double): the register family's is stdcall, its arguments
   the other way round */
EMPTY(STD, result_d, e_d_dd_std, (double, double y)) { return y; }
EMPTY(CDC, result_d, e_d_dd_cdc, (double, double y)) { return y; }
/* text(double) */
EMPTY(STD, const char *, e_t_d_std, (double)) { return NAME; }
EMPTY(CDC, const char *, e_t_d_cdc, (double)) { return NAME; }
/* double *(int) */
EMPTY(REG1, double *, e_pd_i_reg, (int)) { return &slot; }
/* text(text) and text(text, text) */
EMPTY(STD, const char *, e_t_t_std, (const char *x)) { return x; }
EMPTY(CDC, const char *, e_t_t_cdc, (const char *x)) { return x; }
EMPTY(STD, const char *, e_t_tt_std, (const char *x, const char *)) { return x; }
EMPTY(CDC, const char *, e_t_tt_cdc, (const char *x, const char *)) { return x; }

extern "C" BOOL WINAPI EmptyEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
