/*
 * Clock readings of the simulated device.
 *
 * Three input values come from the local wall clock: the seconds within the
 * minute, the seconds since midnight and the date-time value (days since
 * 30 December 1899 plus the elapsed part of the day).  Each value takes one
 * clock reading; all three are defined through the time-of-day fraction.
 * Nothing is shared between calls: any thread may call them at any time.
 */
#ifndef FANTOMIO_DEVICE_CLOCK_H
#define FANTOMIO_DEVICE_CLOCK_H

#include <stdint.h>

#include "fp/ieee.h"

/* A clock reading, as the platform gives it; fields are not checked. */
struct ClockReading {
    uint16_t year, month, day;
    uint16_t hour, minute, second, milli;
};

/* Hour, minute, second and millisecond split out of a fraction. */
struct TimeParts {
    uint16_t hour, minute, second, milli;
};

/* Clock source; tests install a fixed reading, null restores the real one. */
typedef ClockReading (*ClockSource)(void);
void clock_source(ClockSource src);

ClockReading HORLOGELOCALE(void);

int32_t JOURDEDATE(uint16_t year, uint16_t month, uint16_t day);
f64 FRACTIONDEHEURE(uint16_t h, uint16_t m, uint16_t s, uint16_t ms);
TimeParts HEUREDEFRACTION(f64 x);

uint16_t SECONDEDANSMIN(void);
uint32_t SECONDEDANSJOUR(void);
void DATEFRACTIONDEJOUR(f64 *v); /* in one 8-byte store */

#endif
