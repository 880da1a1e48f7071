/*
 * The shortest decimal that reads back as a given double or single, from
 * its bits, in integers only: the lab's code runs between a host's call
 * and the DLL's entry, where the x87 and the MXCSR belong to the host.
 * Written as Python's repr() writes a float ("45292.5", "3.0", "1e+16",
 * "1.5e-07", "-0.0"), a valid JSON number; NaN and the infinities as the
 * JSON strings "NaN", "Infinity" and "-Infinity".
 */
#ifndef FANTOMIO_LAB_SHORTEST_H
#define FANTOMIO_LAB_SHORTEST_H

#include <stdint.h>

#include "lab/text.h"

namespace lab {

/* The digits of the shortest decimal of a finite, nonzero value: the
   value is 0.D x 10^point, D the digits (at most 17), returned in digits
   with their count. */
int shortest_digits(uint64_t significand, int exponent, int precision, bool lower_closer,
                    char digits[20], int &point);

void put_double(Out &o, uint64_t bits);
void put_single(Out &o, uint32_t bits);

}   // namespace lab

#endif
