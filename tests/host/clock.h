/*
 * The clock channels as the device reads them, worked out here from the
 * platform's readings taken around a call: what a channel may give, and
 * the number texts it is written as.
 */
#ifndef FANTOMIO_TESTS_HOST_CLOCK_H
#define FANTOMIO_TESTS_HOST_CLOCK_H

#include "tests/host/harness.h"

enum Clock { NOCLOCK, SEC, DAYSEC, DATETIME };
const char *clock_name(Clock c);

/* Milliseconds since 30 December 1899 of a reading. */
int64_t reading_ms(const SYSTEMTIME &t);

/* The value (double bits) channel c gives for the millisecond ms: a whole
   number of seconds, or the date-time value, days and the fraction of a
   day, in double arithmetic. */
uint64_t clock_value(Clock c, int64_t ms);

/* "14 (the seconds in the minute from 21:54:14.219 to 21:54:14.220)" */
const char *clock_expected(Clock c, const SYSTEMTIME &t0, const SYSTEMTIME &t1, char *buf,
                           size_t n);

/* The number text of a whole number below 10^15. */
void whole_number_text(int32_t v, char out[32]);

/* A date-time value's number text read back: " d.ddddddddddddddE+ddd"
   parsed as a decimal (false when the text has another form). */
bool date_text_value(const char *s, double *v);

#endif
