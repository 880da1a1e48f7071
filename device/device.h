/*
 * The simulated device, "Appareil fictif": seventeen core operations over
 * four analog inputs (two views), one analog output (two views), two binary
 * inputs and four relays.  Doubles cross this interface as their bit
 * patterns, so that no value is ever loaded into the floating-point unit
 * on its way through: NaNs, infinities and subnormals pass untouched.
 *
 * A double result says where the double lies (the output memory's copy, a
 * constant, the written argument, or the caller's slot), or, for a second
 * count, the whole number it is, so that the library boundary can load it
 * straight from there or convert the integer exactly: a double put
 * together from two halves just before it is loaded stalls the processor.
 * A value made at the call goes to the slot that the caller owns, so no
 * call shares storage with another but through the output memory.
 */
#ifndef FANTOMIO_DEVICE_DEVICE_H
#define FANTOMIO_DEVICE_DEVICE_H

#include <stdint.h>

#include "fp/ieee.h"

static const int32_t NO_CHANNEL_INT = 777;
static const f64 NO_CHANNEL_REAL = 0xC088480000000000ull; /* -777.0 */

/* Output memory, one set per process.  MEMOSAD is read and written in
   single 8-byte accesses, so that no reader sees half of a write. */
extern uint16_t MEMOSA;
extern f64 MEMOSAD;
extern bool MEMOSB[4];

/* A double result: the double at `at`, or the integer `whole` when `at` is
   null. */
struct Double {
    const f64 *at;
    int32_t whole;
};

static inline f64 f64_of_double(Double r) { return r.at ? *r.at : f64_of_i32(r.whole); }

int32_t ea(int32_t n);
const char *nea(int32_t n);
Double ead(int32_t n, f64 &slot);
const char *nead(int32_t n);
int32_t sa(int32_t n, int32_t valeur);
const char *nsa(int32_t n);
Double sad(int32_t n, const f64 &valeur);
const char *nsad(int32_t n);
int32_t rsa(int32_t n);
Double rsad(int32_t n, f64 &slot);
int32_t eb(int32_t n);
const char *neb(int32_t n);
int32_t sb(int32_t n, int32_t etat);
const char *nsb(int32_t n);
int32_t rsb(int32_t n);
const char *titre(void);
const char *detail(void);

#endif
