/*
 * What the coverage build of FANTOMIO.dll (FANTOMIO_TEST_BUILD) has beside
 * the product's code: two exports for its test host.
 *
 *   fantomio_fallbacks(&first)  the records of the DLL's fallback markers
 *                               (fp/coverage.h): first, and their count;
 *   fantomio_fix_clock(r)       the clock reads *r from now on; null, the
 *                               platform's clock again.
 */
#include "device/clock.h"
#include "fp/coverage.h"

/* The parts .data$fallbacks_a and _z frame the markers' _m (fp/coverage.h). */
__attribute__((section(".data$fallbacks_a"), used)) static FallbackMark first_mark[0];
__attribute__((section(".data$fallbacks_z"), used)) static FallbackMark past_marks[0];

extern "C" __declspec(dllexport) int fantomio_fallbacks(const FallbackMark **first)
{
    *first = first_mark;
    return (int)(past_marks - first_mark);
}

static ClockReading fixed;
static ClockReading fixed_reading(void) { return fixed; }

extern "C" __declspec(dllexport) void fantomio_fix_clock(const ClockReading *r)
{
    if (r)
        fixed = *r;
    clock_source(r ? fixed_reading : nullptr);
}
