/* Bit patterns of IEEE 754 values, without touching the floating-point unit. */
#ifndef FANTOMIO_FP_BITS_H
#define FANTOMIO_FP_BITS_H

#include <stdint.h>
#include <string.h>

/* Reinterprets doubles and singles as same-sized integers and back through memcpy, since reading
   them through a cast pointer would break the language's aliasing rules. */
static inline uint64_t bits_of(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
static inline double double_of(uint64_t b)
{
    double d;
    memcpy(&d, &b, 8);
    return d;
}
static inline uint32_t bits_of(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}
/* For example, 0x3F800000 gives 1.0f. */
static inline float float_of(uint32_t b)
{
    float f;
    memcpy(&f, &b, 4);
    return f;
}

#endif
