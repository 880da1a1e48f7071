/*
 * Test harness for win32 hosts that load FANTOMIO.dll: checks that count
 * and say what failed, a raw call that lays out registers and stack by
 * hand and measures what the callee popped, and access to the x87 and SSE
 * control and status registers.
 */
#ifndef FANTOMIO_HARNESS_H
#define FANTOMIO_HARNESS_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern int g_passed, g_failed;
extern const char *g_context;   /* printed with every failure */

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

/* The DLL under test, loaded fresh; the path comes from FANTOMIO_DLL. */
HMODULE load_fantomio(void);
void *entry(HMODULE dll, const char *name);   /* a failed check when missing */

/*
 * A call laid out by hand: eax/edx/ecx loaded, words[0] pushed last (so it
 * lies nearest the return address).  After the call, popped holds the bytes
 * the callee removed, out_eax/out_edx its integer result and, when
 * fp_result is set, st0 the 80-bit value it left on the x87 stack.  The
 * caller's stack pointer is restored whatever the callee popped.
 */
struct RawCall {
    const void *fn;          /* 0 */
    uint32_t eax, edx, ecx;  /* 4, 8, 12 */
    uint32_t nwords;         /* 16 */
    const uint32_t *words;   /* 20 */
    uint32_t fp_result;      /* 24 */
    uint32_t out_eax;        /* 28 */
    uint32_t out_edx;        /* 32 */
    uint8_t st0[12];         /* 36 */
    int32_t popped;          /* 48 */
    uint16_t fpu_tags;       /* x87 tag word after the call (0xFFFF: stack empty) */
};
extern "C" void raw_call(RawCall *c);

/* x87 and SSE state of this thread. */
static inline uint16_t get_cw(void) { uint16_t v; __asm__ volatile("fnstcw %0" : "=m"(v)); return v; }
static inline void set_cw(uint16_t v) { __asm__ volatile("fclex\n\tfldcw %0" : : "m"(v)); }
static inline uint16_t get_sw(void) { uint16_t v; __asm__ volatile("fnstsw %0" : "=m"(v)); return v; }
static inline void clear_sw(void) { __asm__ volatile("fnclex"); }
static inline uint32_t get_mxcsr(void) { uint32_t v; __asm__ volatile("stmxcsr %0" : "=m"(v)); return v; }
static inline void set_mxcsr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v)); }

/* Bits of a double or single, and of an 80-bit value as the x87 holds it. */
static inline uint64_t dbits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
static inline double dval(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }
static inline uint32_t fbits(float f) { uint32_t b; memcpy(&b, &f, 4); return b; }
static inline float fval(uint32_t b) { float f; memcpy(&f, &b, 4); return f; }

/* The 80-bit form of a double, as an exact widening gives it, quiet NaNs. */
void extended_of_double(uint64_t d, uint8_t out[10]);

int report(const char *group);   /* prints "N passed, N failed"; exit code */

#endif
