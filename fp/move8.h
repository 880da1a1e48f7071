/*
 * Doubles moved in one 8-byte access.
 *
 * Another thread sees such a double whole, never in halves; and a load of
 * 8 bytes right after two stores of 4 cannot take its value from them, so
 * it waits until they have reached the cache, where one store of 8 hands
 * it on at once.  The 32-bit library has only the x87 and SSE for 8-byte
 * moves, and the x87 would need a free register, which a careless host may
 * not have left; the SSE moves and shuffles used here neither raise an
 * exception nor change a bit, whatever the MXCSR holds.  The compiler
 * itself uses no SSE register, and XMM registers are not kept across calls.
 */
#ifndef FANTOMIO_FP_MOVE8_H
#define FANTOMIO_FP_MOVE8_H

#include <stdint.h>

#include "fp/ieee.h"

#if defined(__i386__)
#if defined(__SSE__)
#define CLOBBERS_XMM0 : "xmm0"
#define CLOBBERS_XMM01 : "xmm0", "xmm1"
#else
#define CLOBBERS_XMM0 /* the compiler uses no SSE register */
#define CLOBBERS_XMM01
#endif
/* MOVLPS into a register keeps its upper half, and so waits for whatever
   wrote the register last, the last call's copy as well: a zeroed register
   waits for nothing. */
static inline void copy8(f64 *dst, const f64 *src)
{
    __asm__ volatile("xorps %%xmm0, %%xmm0\n\tmovlps %1, %%xmm0\n\tmovlps %%xmm0, %0"
                     : "=m"(*dst)
                     : "m"(*src)CLOBBERS_XMM0);
}
/* The double of bits v, whose halves come from integer registers: each
   half is loaded whole, the two are put side by side and stored at once. */
static inline void store8_halves(f64 *dst, uint32_t lo, uint32_t hi)
{
    __asm__ volatile(
        "movss %1, %%xmm0\n\tmovss %2, %%xmm1\n\tunpcklps %%xmm1, %%xmm0\n\tmovlps %%xmm0, %0"
        : "=m"(*dst)
        : "m"(lo), "m"(hi)CLOBBERS_XMM01);
}
static inline void store8(f64 *dst, f64 v) { store8_halves(dst, (uint32_t)v, (uint32_t)(v >> 32)); }
#else
static inline void copy8(f64 *dst, const f64 *src)
{
    __atomic_store_n(dst, __atomic_load_n(src, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}
static inline void store8(f64 *dst, f64 v) { __atomic_store_n(dst, v, __ATOMIC_RELAXED); }
static inline void store8_halves(f64 *dst, uint32_t lo, uint32_t hi)
{
    store8(dst, (f64)hi << 32 | lo);
}
#endif

#endif
