/*
 * The simulated device, "Appareil fictif": seventeen core operations over
 * four analog inputs (two views), one analog output (two views), two binary
 * inputs and four relays.  Doubles cross this interface as their bit
 * patterns, so that no value is ever loaded into the floating-point unit
 * on its way through: NaNs, infinities and subnormals pass untouched.
 *
 * A double result is a reference to where the double lies (the output
 * memory, a constant, the written argument, or a slot that holds the last
 * reading), so that the library boundary can load it straight from there:
 * a double put together from two halves just before it is loaded stalls
 * the processor.  The slot holds until the next call of the operation.
 */
#ifndef FANTOMIO_DEVICE_H
#define FANTOMIO_DEVICE_H

#include <stdint.h>

typedef uint64_t f64;   /* an IEEE 754 double, as bits */

static const int32_t NO_CHANNEL_INT = 777;
static const f64 NO_CHANNEL_REAL = 0xC088480000000000ull;   /* -777.0 */

/* Output memory, one set per process. */
extern uint16_t MEMOSA;
extern f64 MEMOSAD;
extern bool MEMOSB[4];

int32_t ea(int32_t n);
const char *nea(int32_t n);
const f64 &ead(int32_t n);
const char *nead(int32_t n);
int32_t sa(int32_t n, int32_t valeur);
const char *nsa(int32_t n);
const f64 &sad(int32_t n, const f64 &valeur);
const char *nsad(int32_t n);
int32_t rsa(int32_t n);
const f64 &rsad(int32_t n);
int32_t eb(int32_t n);
const char *neb(int32_t n);
int32_t sb(int32_t n, int32_t etat);
const char *nsb(int32_t n);
int32_t rsb(int32_t n);
const char *titre(void);
const char *detail(void);

#endif
