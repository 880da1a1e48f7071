/*
 * Scoped x87 (and, on x86-64, SSE) floating-point environment.
 *
 * The control word and MXCSR belong to the host: it may run with any
 * precision, rounding mode or unmasked exceptions.  Code that does x87
 * arithmetic opens a scope and says what the arithmetic needs (a precision,
 * with rounding to nearest) and which exceptions it can raise.  The scope
 * changes only what differs:
 *
 *   - precision and rounding, when the host's are not those: it loads the
 *     host's own word with those two fields changed, which is cheap, since
 *     the masks stay as they are;
 *   - the exception masks, only when the work can raise an exception that
 *     the host unmasks: a load that changes the masks drains the x87
 *     pipeline, at some 80 ns a load on this kind of machine.  Every
 *     exception is then masked, and on leaving, the flags the work raised
 *     that the host unmasks are cleared, so that none is left pending for
 *     the host's next x87 instruction; the host's own flags are kept.
 *
 * Flags that the work raises and the host masks stay set, as after any x87
 * instruction of the host's own.
 *
 * The compiler does not know that arithmetic depends on the control word,
 * so values entering a scope go through fpu_in() and values leaving it
 * through fpu_out(): both are empty asm statements that pin the arithmetic
 * between the two control-word loads.
 */
#ifndef FANTOMIO_FP_FPUSCOPE_H
#define FANTOMIO_FP_FPUSCOPE_H

#include <stdint.h>

#include "fp/controlword.h"

enum : uint16_t {
    /* What the work needs: a precision, with rounding to nearest. */
    FPU_EXTENDED = 0x0300, /* 64-bit significand */
    FPU_DOUBLE = 0x0200,   /* 53-bit significand */
    /* What it can raise: the x87's flag (and mask) bits. */
    FPU_INVALID = 0x01,
    FPU_DENORMAL = 0x02,
    FPU_ZERODIVIDE = 0x04,
    FPU_OVERFLOW = 0x08,
    FPU_UNDERFLOW = 0x10,
    FPU_INEXACT = 0x20
};

/* On x86-64, a control-word load that starts a 32-byte block: one that
   did not took 40 to 50 ns more a scope on the machine of
   docs/performance.md in some code layouts (the same code linked in
   another order: the writer at large exponents under 0x027F 62 to 109 ns,
   the reader's x87 job 29 to 83); aligned, 64 to 66 and 29 to 30 in each;
   to 16 bytes, 117 to 129 for the writer.  Under 0x027F with an MXCSR
   to change (0x9FC0) the writer's scope stays dear in some layouts (95 to
   114 ns against 56 to 80): the MXCSR loads aligned too measured 108 to
   126, and the MXCSR changed before the control word 98 to 138. */
#if defined(__x86_64__)
#define FPU_LOAD_CONTROL_WORD ".p2align 5\n\tfldcw %0"
#else
#define FPU_LOAD_CONTROL_WORD "fldcw %0"
#endif

struct FpuScope {
    uint16_t host, ours;
#if defined(__SSE_MATH__)
    uint32_t host_mxcsr;
#endif

    FpuScope(uint16_t need, uint16_t raises)
    {
        uint32_t cw = x87_control_word_ordered(host);
        ours = (uint16_t)((cw & ~0x0F00u) | need);
        if (raises & ~cw & 0x3F)
            ours |= 0x3F;
        if (ours != cw)
            __asm__ volatile(FPU_LOAD_CONTROL_WORD : : "m"(ours) : "memory");
        else
            __asm__ volatile("" : : : "memory");
#if defined(__SSE_MATH__)
        static const uint32_t mx = 0x1F80;
        __asm__ volatile("stmxcsr %0" : "=m"(host_mxcsr));
        if (host_mxcsr != mx)
            __asm__ volatile("ldmxcsr %0" : : "m"(mx) : "memory");
#endif
    }

    ~FpuScope()
    {
        if (ours != host) {
            if ((ours ^ host) & 0x3F) {
                uint16_t sw;
                __asm__ volatile("fnstsw %0" : "=m"(sw) : : "memory");
                if (sw & ~host & 0x3F)
                    clear_flags(sw & ~host & 0x3F);
            }
            __asm__ volatile(FPU_LOAD_CONTROL_WORD : : "m"(host) : "memory");
        } else {
            __asm__ volatile("" : : : "memory");
        }
#if defined(__SSE_MATH__)
        if (host_mxcsr != 0x1F80)
            __asm__ volatile("ldmxcsr %0" : : "m"(host_mxcsr) : "memory");
#endif
    }

    FpuScope(const FpuScope &) = delete;
    FpuScope &operator=(const FpuScope &) = delete;

  private:
    /* Rare path: the host unmasked an exception that the work raised. */
    __attribute__((noinline, cold)) static void clear_flags(uint16_t bits)
    {
        uint16_t env[16]; /* 28-byte environment, 32-bit layout; ample */
        __asm__ volatile("fnstenv %0" : "=m"(env));
        /* Status word: drop those flags, and ES and B with them, since
           every flag left is one the host masks. */
        env[2] &= (uint16_t) ~(bits | 0x8080);
        __asm__ volatile("fldenv %0" : : "m"(env) : "memory");
    }
};

/* Pin a value's use after the scope opened (it stays where it is: in a
   register, or in memory) / its computation before it closes (in memory,
   where the host will find it). */
template <class T> static inline void fpu_in(T &v) { __asm__ volatile("" : "+g"(v)); }
template <class T> static inline void fpu_out(T &v) { __asm__ volatile("" : "+m"(v) : : "memory"); }

#endif
