/*
 * Scoped x87 (and, on x86-64, SSE) floating-point environment.
 *
 * The control word and MXCSR belong to the host: it may run with any
 * precision, rounding mode or unmasked exceptions.  Code that does
 * floating-point arithmetic opens a scope, which loads a known control word
 * with every exception masked, and on leaving puts the host's control word
 * back.  Status flags that the scope raised and that the host has unmasked
 * are cleared first, so no exception is left pending for the host's next
 * floating-point instruction; the host's own flags are kept.
 *
 * The compiler does not know that arithmetic depends on the control word,
 * so values entering a scope go through fpu_in() and values leaving it
 * through fpu_out(): both are empty asm statements that pin the arithmetic
 * between the two control-word loads.
 */
#ifndef FANTOMIO_FPUSCOPE_H
#define FANTOMIO_FPUSCOPE_H

#include <stdint.h>

enum : uint16_t {
    FPU_DOUBLE   = 0x027F,   /* 53-bit significand, to nearest, all masked */
    FPU_EXTENDED = 0x037F    /* 64-bit significand, to nearest, all masked */
};

struct FpuScope {
    uint16_t host_cw, ours;
#if defined(__SSE_MATH__)
    uint32_t host_mxcsr;
#endif

    explicit FpuScope(uint16_t cw) : ours(cw)
    {
        __asm__ volatile("fnstcw %0" : "=m"(host_cw));
        if (host_cw != cw)   /* a host that runs with ours keeps it */
            __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
        else
            __asm__ volatile("" : : : "memory");
#if defined(__SSE_MATH__)
        uint32_t mx = 0x1F80;
        __asm__ volatile("stmxcsr %0" : "=m"(host_mxcsr));
        __asm__ volatile("ldmxcsr %0" : : "m"(mx) : "memory");
#endif
    }

    ~FpuScope()
    {
        if (host_cw == ours) {
            __asm__ volatile("" : : : "memory");
        } else {
            /* A host that masks every exception cannot trap on a flag: the
               status word needs reading only when some exception is unmasked. */
            if ((host_cw & 0x3F) != 0x3F) {
                uint16_t sw;
                __asm__ volatile("fnstsw %0" : "=m"(sw) : : "memory");
                if (sw & ~host_cw & 0x3F)
                    clear_flags(sw & ~host_cw & 0x3F);
            }
            __asm__ volatile("fldcw %0" : : "m"(host_cw) : "memory");
        }
#if defined(__SSE_MATH__)
        __asm__ volatile("ldmxcsr %0" : : "m"(host_mxcsr) : "memory");
#endif
    }

    FpuScope(const FpuScope &) = delete;
    FpuScope &operator=(const FpuScope &) = delete;

private:
    /* Rare path: the host unmasked an exception that the scope raised. */
    __attribute__((noinline, cold)) static void clear_flags(uint16_t bits)
    {
        uint16_t env[16]; /* 28-byte environment, 32-bit layout; ample */
        __asm__ volatile("fnstenv %0" : "=m"(env));
        /* Status word: drop those flags, and ES and B with them, since
           every flag left is one the host masks. */
        env[2] &= (uint16_t)~(bits | 0x8080);
        __asm__ volatile("fldenv %0" : : "m"(env) : "memory");
    }
};

/* Pin a value's use after the scope opened / its computation before it closes. */
template <class T> static inline void fpu_in(T &v) { __asm__ volatile("" : "+m"(v)); }
template <class T> static inline void fpu_out(T &v) { __asm__ volatile("" : "+m"(v) : : "memory"); }

#endif
