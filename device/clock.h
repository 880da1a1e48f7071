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

#if defined(FANTOMIO_TEST_BUILD)
/* The clock of the test builds: a test installs a fixed reading, null
   restores the real one.  The product reads the platform's clock alone. */
typedef ClockReading (*ClockSource)(void);
void clock_source(ClockSource src);
#endif

int32_t JOURDEDATE(uint16_t year, uint16_t month, uint16_t day);
f64 FRACTIONDEHEURE(uint16_t h, uint16_t m, uint16_t s, uint16_t ms);

uint16_t SECONDEDANSMIN(void);
uint32_t SECONDEDANSJOUR(void);
void DATEFRACTIONDEJOUR(f64 *v); /* in one 8-byte store */

#endif
