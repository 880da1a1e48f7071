/*
 * 64-bit atomics for the lab's code, which 32-bit x86 does with
 * CMPXCHG8B alone when it may use general registers only (no x87 or SSE
 * load of 8 bytes): a compare-exchange and what is made of it.
 */
#ifndef FANTOMIO_LAB_ATOMIC64_H
#define FANTOMIO_LAB_ATOMIC64_H

#include <stdint.h>

namespace lab {

/* The old value; *p becomes desired if it was expected. */
static inline uint64_t cas64(volatile uint64_t *p, uint64_t expected, uint64_t desired)
{
    return __sync_val_compare_and_swap(p, expected, desired);
}
static inline uint64_t load64(volatile uint64_t *p) { return cas64(p, 0, 0); }
static inline uint64_t add64(volatile uint64_t *p, uint64_t d) /* the new value */
{
    uint64_t old = load64(p), seen;
    while ((seen = cas64(p, old, old + d)) != old)
        old = seen;
    return old + d;
}
static inline void store64(volatile uint64_t *p, uint64_t v)
{
    uint64_t old = load64(p), seen;
    while ((seen = cas64(p, old, v)) != old)
        old = seen;
}

/* A 64-bit field that readers of 32 bits read without a lock, high half,
   low half, high half again (lab_view::read64()): its low half alone when
   the high half stays, else both at once, so that it never holds a value
   that is half one and half another. */
static inline void put64(uint64_t &at, uint64_t v)
{
    volatile uint32_t *w = (volatile uint32_t *)&at;
    if (__builtin_expect(w[1] == (uint32_t)(v >> 32), 1))
        w[0] = (uint32_t)v;
    else
        store64((volatile uint64_t *)&at, v);
}
static inline void count64(uint64_t &at, uint32_t d)
{
    volatile uint32_t *w = (volatile uint32_t *)&at;
    uint32_t low = w[0] + d;
    if (__builtin_expect(low >= d, 1))
        w[0] = low;
    else /* a carry into the high half */
        add64((volatile uint64_t *)&at, d);
}

}   // namespace lab

#endif
