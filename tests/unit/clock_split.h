/*
 * HEUREDEFRACTION, the device's split of a time-of-day fraction into hour,
 * minute, second and millisecond: the oracle of the clock's unit tests.
 * The clock gives its second counts from the reading's fields, which the
 * tests show to be what this split of the reading's fraction gives, for
 * every millisecond of the day.
 *
 * x := the positive fractional part of the double; l := x x 86,400,000 in
 * double precision, rounded to the nearest integer, ties to even; the
 * fields are l's hours, minutes, seconds and milliseconds.  Double
 * arithmetic inside an FPU scope, run by x87_run(), as on the x87 of a
 * 32-bit build.
 */
#ifndef FANTOMIO_TESTS_UNIT_CLOCK_SPLIT_H
#define FANTOMIO_TESTS_UNIT_CLOCK_SPLIT_H

#include <stdint.h>

#include "fp/bits.h"
#include "fp/fpuscope.h"
#include "fp/ieee.h"
#include "fp/x87stack.h"

namespace clock_split {

/* Hour, minute, second and millisecond split out of a fraction. */
struct TimeParts {
    uint16_t hour, minute, second, milli;
};

/* Split of a fraction; the caller holds an FPU_DOUBLE scope. */
inline TimeParts split(double x)
{
    /* g := |x - trunc(x)|.  A time-of-day fraction is its own; any other
       value loses its integer bits. */
    double g = x;
    if (!(x >= 0.0 && x < 1.0)) {
        uint64_t b = bits_of(x) & ~(1ull << 63);
        int e = (int)(b >> 52) - 1023;
        if (e >= 52 || b > 0x7FF0000000000000ull) /* integral, infinite or NaN */
            g = 0.0;
        else if (e < 0)
            g = double_of(b);
        else
            g = double_of(b) - double_of(b & ~((1ull << (52 - e)) - 1)); /* exact */
    }

    /* l := g x 86,400,000 rounded to an integer, ties to even: adding 2^52
       to a value below 2^52 rounds it so, and leaves l in the low bits. */
    double p = g * 86400000.0;
    double y = p + 0x1p52;
    fpu_out(y);
    uint32_t l = (uint32_t)bits_of(y);

    TimeParts r;
    r.hour = (uint16_t)(l / 3600000);
    l %= 3600000;
    r.minute = (uint16_t)(l / 60000);
    l %= 60000;
    r.second = (uint16_t)(l / 1000);
    r.milli = (uint16_t)(l % 1000);
    return r;
}

/* The x87 work of the split, with its argument and result in memory: any
   double, which may be a signalling NaN or a denormal (its scope masks
   those), in double precision. */
struct SplitJob {
    f64 x;
    TimeParts p;
};

inline void split_job(void *arg)
{
    SplitJob *j = (SplitJob *)arg;
    FpuScope fpu(FPU_DOUBLE, FPU_INEXACT | FPU_INVALID | FPU_DENORMAL);
    f64 x = j->x;
    fpu_in(x);
    j->p = split(double_of(x));
}

inline TimeParts HEUREDEFRACTION(f64 x)
{
    SplitJob j = {x, {0, 0, 0, 0}};
    x87_run(split_job, &j);
    return j.p;
}

}   // namespace clock_split

#endif
