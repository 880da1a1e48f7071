/* Channel map, output memory and texts of the simulated device. */
#include "device/device.h"

#include "device/clock.h"
#include "fp/move8.h"

uint16_t MEMOSA;
alignas(8) f64 MEMOSAD;
bool MEMOSB[4];

static const f64 NOMBRE_333_33 = 0x4074D547AE147AE1ull; /* 333.33 */

static const char VIDE[] = "";
static const char TITRE[] = "Appareil fictif";
static const char DETAIL[] = "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, "
                             "par Orvalin, 16 mars 2012";

/* Names by channel; a channel outside a table has the empty name. */
static const char *const NOMS_EA[4] = {"seconde dans min", "secondes dans jour", "nombre 222",
                                       "nombre 333"};
static const char *const NOMS_EAD[4] = {"seconde dans min", "seconde dans jour",
                                        "date (fraction de jour)", "nombre 333.33"};
static const char *const NOMS_EB[2] = {"EB fictive 0", "EB fictive 1"};
static const char *const NOMS_SB[4] = {"relais A", "relais B", "relais C", "relais D"};
static const char SA_FICTIVE[] = "SA fictive";

/* Channel tests take the number as unsigned, so negatives fall outside. */
#define NOM(table, n) ((uint32_t)(n) < sizeof(table) / sizeof(table[0]) ? table[n] : VIDE)

/* The clock channels of the analog inputs, out of line, so that the fixed
   ones and the channels the device lacks cost neither a frame nor a saved
   register. */
static __attribute__((noinline)) int32_t secondes(int32_t n)
{
    return n == 0 ? SECONDEDANSMIN() : (int32_t)SECONDEDANSJOUR();
}

static __attribute__((noinline)) Double lecture(int32_t n, f64 &slot)
{
    if (n == 2) {
        DATEFRACTIONDEJOUR(&slot);
        return {&slot, 0};
    }
    return {nullptr, secondes(n)};
}

static const int32_t NOMBRES_EA[2] = {222, 333}; /* channels 2 and 3 */

int32_t ea(int32_t n)
{
    uint32_t c = (uint32_t)n;
    if (__builtin_expect(c - 2 < 2, 1))
        return NOMBRES_EA[c - 2];
    if (c < 2)
        return secondes(n);
    return NO_CHANNEL_INT;
}

Double ead(int32_t n, f64 &slot)
{
    uint32_t c = (uint32_t)n;
    if (c == 3)
        return {&NOMBRE_333_33, 0};
    if (c < 3)
        return lecture(n, slot);
    return {&NO_CHANNEL_REAL, 0};
}

const char *nea(int32_t n) { return NOM(NOMS_EA, n); }
const char *nead(int32_t n) { return NOM(NOMS_EAD, n); }

int32_t sa(int32_t n, int32_t valeur)
{
    if (n != 0)
        return NO_CHANNEL_INT;
    MEMOSA = (uint16_t)valeur;
    return valeur;
}

int32_t rsa(int32_t n) { return n == 0 ? MEMOSA : NO_CHANNEL_INT; }
const char *nsa(int32_t n) { return n == 0 ? SA_FICTIVE : VIDE; }

Double sad(int32_t n, const f64 &valeur)
{
    if (n != 0)
        return {&NO_CHANNEL_REAL, 0};
    copy8(&MEMOSAD, &valeur);
    return {&valeur, 0};
}

Double rsad(int32_t n, f64 &slot)
{
    if (n != 0)
        return {&NO_CHANNEL_REAL, 0};
    copy8(&slot, &MEMOSAD);
    return {&slot, 0};
}
const char *nsad(int32_t n) { return n == 0 ? SA_FICTIVE : VIDE; }

int32_t eb(int32_t n) { return n == 0 || n == 1 ? n : NO_CHANNEL_INT; }
const char *neb(int32_t n) { return NOM(NOMS_EB, n); }

int32_t sb(int32_t n, int32_t etat)
{
    if (n < 0 || n > 3)
        return NO_CHANNEL_INT;
    MEMOSB[n] = etat == 1;
    return etat;
}

int32_t rsb(int32_t n) { return (uint32_t)n < 4 ? MEMOSB[n] : NO_CHANNEL_INT; }
const char *nsb(int32_t n) { return NOM(NOMS_SB, n); }

const char *titre(void) { return TITRE; }
const char *detail(void) { return DETAIL; }
