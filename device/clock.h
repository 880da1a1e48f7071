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
struct HorlogeLecture {
    uint16_t annee, mois, jour;
    uint16_t heure, minute, seconde, milli;
};

/* Hour, minute, second and millisecond split out of a fraction. */
struct HeureParts {
    uint16_t heure, minute, seconde, milli;
};

/* Clock source; tests install a fixed reading, null restores the real one. */
typedef HorlogeLecture (*HorlogeSource)(void);
void horloge_source(HorlogeSource src);

HorlogeLecture HORLOGELOCALE(void);

int32_t JOURDEDATE(uint16_t annee, uint16_t mois, uint16_t jour);
f64 FRACTIONDEHEURE(uint16_t h, uint16_t m, uint16_t s, uint16_t ms);
HeureParts HEUREDEFRACTION(f64 x);

uint16_t SECONDEDANSMIN(void);
uint32_t SECONDEDANSJOUR(void);
void DATEFRACTIONDEJOUR(f64 *v); /* in one 8-byte store */

#endif
