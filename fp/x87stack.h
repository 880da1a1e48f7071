/*
 * The host's x87 register stack.
 *
 * A careless host leaves values on the x87 stack: a function returning a
 * double declared as a procedure, or as returning an integer, leaves each
 * result there.  Arithmetic that pushes onto a stack the host has filled
 * overwrites the host's registers and computes with the indefinite NaN.
 * So the library's own x87 arithmetic runs through x87_run(): directly
 * when the host's stack is empty, which is nearly always so and costs one
 * FXAM; otherwise between FNSAVE and FRSTOR, which hand the arithmetic an
 * empty stack and the default control word, and put back every register,
 * the tags, the top-of-stack pointer, the control word and the status word
 * as the host left them.
 *
 * A host's values are a run from ST(0): compilers push and pop them so.
 * An empty ST(0) therefore means an empty stack, whatever the top-of-stack
 * pointer is.
 *
 * The work must leave nothing on the x87 stack: its results go to memory.
 */
#ifndef FANTOMIO_FP_X87STACK_H
#define FANTOMIO_FP_X87STACK_H

#include <stdint.h>

/* FXAM of ST(0) raises nothing, also on an empty register; it sets C3 and
   C0 with C2 clear for "empty". */
static inline bool x87_stack_empty(void)
{
    uint16_t sw;
    __asm__ volatile("fxam\n\tfnstsw %0" : "=a"(sw));
    return (sw & 0x4500) == 0x4100;
}

/* 108 bytes in the 32-bit protected-mode layout: environment and the eight
   registers.  FNSAVE leaves the unit as FNINIT does. */
struct X87State {
    uint8_t bytes[108];
};

static __attribute__((noinline, cold)) void x87_run_saved(void (*work)(void *), void *arg)
{
    X87State host;
    __asm__ volatile("fnsave %0" : "=m"(host) : : "memory");
    work(arg);
    __asm__ volatile("frstor %0" : : "m"(host) : "memory");
}

/* work(arg), with the whole x87 stack free for it. */
static inline void x87_run(void (*work)(void *), void *arg)
{
    if (__builtin_expect(x87_stack_empty(), 1))
        work(arg);
    else
        x87_run_saved(work, arg);
}

/* Whether a caller has made the stack free already (inside x87_run(), as
   a text entry point is), or the work must go through x87_run(). */
enum X87Stack { STACK_CHECKED, STACK_FREE };

static inline void x87_run_on(X87Stack st, void (*work)(void *), void *arg)
{
    if (st == STACK_FREE)
        work(arg);
    else
        x87_run(work, arg);
}

#endif
