/*
 * Test harness for the hosts that load FANTOMIO.dll: checks that count and
 * say what failed, the raw call of probe/rawcall.h (tests/host64/call.h in
 * a 64-bit host), access to the x87 and SSE control and status registers,
 * the bits of values and those of the special values (NaNs, infinities,
 * denormals, -0.0).
 */
#ifndef FANTOMIO_TESTS_HOST_HARNESS_H
#define FANTOMIO_TESTS_HOST_HARNESS_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#if defined(__x86_64__)
#include "tests/host64/call.h"
#else
#include "probe/rawcall.h"
#endif

extern int g_passed, g_failed;
extern const char *g_context; /* printed with every failure */

// clang-format off
#define CHECK(cond, ...)                                                     \
    do {                                                                     \
        if (cond) {                                                          \
            ++g_passed;                                                      \
        } else {                                                             \
            ++g_failed;                                                      \
            printf("FAIL %s:%d [%s] ", __FILE__, __LINE__, g_context);       \
            printf(__VA_ARGS__);                                             \
            printf("\n");                                                    \
        }                                                                    \
    } while (0)
// clang-format on

/* The DLL under test, loaded fresh; the path comes from FANTOMIO_DLL. */
HMODULE load_fantomio(void);
void *entry(HMODULE dll, const char *name); /* a failed check when missing */

/* x87 and SSE state of this thread. */
static inline uint16_t get_cw(void)
{
    uint16_t v;
    __asm__ volatile("fnstcw %0" : "=m"(v));
    return v;
}
static inline void set_cw(uint16_t v) { __asm__ volatile("fclex\n\tfldcw %0" : : "m"(v)); }
static inline uint16_t get_sw(void)
{
    uint16_t v;
    __asm__ volatile("fnstsw %0" : "=m"(v));
    return v;
}
static inline void clear_sw(void) { __asm__ volatile("fnclex"); }
static inline uint32_t get_mxcsr(void)
{
    uint32_t v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}
static inline void set_mxcsr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v)); }

/* Bits of a double or single, and of an 80-bit value as the x87 holds it. */
static inline uint64_t dbits(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
static inline double dval(uint64_t b)
{
    double d;
    memcpy(&d, &b, 8);
    return d;
}
static inline uint32_t fbits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}
static inline float fval(uint32_t b)
{
    float f;
    memcpy(&f, &b, 4);
    return f;
}

/* A double result as a host reads it: the 32-bit DLL returns it on the
   x87, whose load quiets a signalling NaN; the 64-bit DLL returns it in
   XMM0 bit for bit. */
constexpr uint64_t returned(uint64_t d)
{
#if defined(__x86_64__)
    return d;
#else
    bool nan = (d & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
    return nan ? d | 0x0008000000000000ull : d;
#endif
}

/* Bits of the special values the tests pass and expect. */
// clang-format off
const uint64_t QNAN    = 0x7FF8000000000000ull; /* the default quiet NaN */
const uint64_t NQNAN   = 0xFFF8000000000000ull;
const uint64_t SNAN_D  = 0x7FF0000000000001ull; /* signalling */
const uint64_t SNAN_Q  = returned(SNAN_D);     /* SNAN_D read back as a result */
const uint64_t NSNAN_D = 0xFFF4000000000000ull; /* signalling, negative, another payload */
const uint64_t PINF    = 0x7FF0000000000000ull;
const uint64_t NINF    = 0xFFF0000000000000ull;
const uint64_t DENORM  = 0x0000000000000001ull; /* the least denormal */
const uint64_t NDENORM = 0x800FFFFFFFFFFFFFull; /* the negative denormal of most magnitude */
const uint64_t NEG0    = 0x8000000000000000ull; /* -0.0 */
const uint32_t F_SNAN    = 0x7F800001u;         /* singles: signalling */
const uint32_t F_DENORM  = 0x00000001u;
const uint32_t F_NDENORM = 0x807FFFFFu;
// clang-format on

/* The 80-bit form of a double, as an exact widening gives it, NaNs as
   they are (the x87's load of a double quiets a signalling one). */
void extended_of_double(uint64_t d, uint8_t out[10]);

/* The double an 80-bit value holds, when it holds one exactly (else false). */
bool double_of_x87(const uint8_t v[10], uint64_t *d);

/* Nearest single to a double, and a single widened; SSE arithmetic under
   the MXCSR 0x1F80. */
uint32_t nearest_single(uint64_t d);
uint64_t widened_single(uint32_t f);

/* For messages: an 80-bit value as "SEEE:MMMMMMMMMMMMMMMM"; a text quoted,
   with its control and non-ASCII bytes as \xNN, a long one cut short with
   its length, a null pointer as NULL. */
const char *x87_text(const uint8_t v[10], char *buf, size_t n);
std::string quoted(const char *s);

/* Days from 30 December 1899 to a Gregorian date, counted independently of
   the DLL, for checking its clock readings. */
int32_t days_since_1899_12_30(int y, int m, int d);

int report(const char *group); /* prints "N passed, N failed"; exit code */

#endif
