/* Channel map, output memory and texts of the simulated device. */
#include "device.h"

#include "clock.h"

uint16_t MEMOSA;
f64 MEMOSAD;
bool MEMOSB[4];

static const f64 NOMBRE_333_33 = 0x4074D547AE147AE1ull;   /* 333.33 */

static const char VIDE[] = "";
static const char TITRE[] = "Appareil fictif";
static const char DETAIL[] = "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, "
                             "par Orvalin, 16 mars 2012";

/* Names by channel; a channel outside a table has the empty name. */
static const char *const NOMS_EA[4] = {"seconde dans min", "secondes dans jour",
                                       "nombre 222", "nombre 333"};
static const char *const NOMS_EAD[4] = {"seconde dans min", "seconde dans jour",
                                        "date (fraction de jour)", "nombre 333.33"};
static const char *const NOMS_EB[2] = {"EB fictive 0", "EB fictive 1"};
static const char *const NOMS_SB[4] = {"relais A", "relais B", "relais C", "relais D"};
static const char SA_FICTIVE[] = "SA fictive";

/* Channel tests take the number as unsigned, so negatives fall outside. */
#define NOM(table, n) ((uint32_t)(n) < sizeof(table) / sizeof(table[0]) ? table[n] : VIDE)

int32_t ea(int32_t n)
{
    switch ((uint32_t)n) {
    case 0: return SECONDEDANSMIN();
    case 1: return (int32_t)SECONDEDANSJOUR();
    case 2: return 222;
    case 3: return 333;
    default: return NO_CHANNEL_INT;
    }
}

/* The last clock-based reading of ead. */
static f64 lecture;

/* A second count as a double, stored in one piece.  The conversion of a
   32-bit integer is exact and raises nothing, whatever the host's settings. */
static const f64 &secondes(int32_t s)
{
    double d = (double)s;
    __builtin_memcpy(&lecture, &d, 8);
    return lecture;
}

const f64 &ead(int32_t n)
{
    switch ((uint32_t)n) {
    case 0: return secondes(SECONDEDANSMIN());
    case 1: return secondes((int32_t)SECONDEDANSJOUR());
    case 2: lecture = DATEFRACTIONDEJOUR(); return lecture;
    case 3: return NOMBRE_333_33;
    default: return NO_CHANNEL_REAL;
    }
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

const f64 &sad(int32_t n, const f64 &valeur)
{
    if (n != 0)
        return NO_CHANNEL_REAL;
    MEMOSAD = valeur;
    return valeur;
}

const f64 &rsad(int32_t n) { return n == 0 ? MEMOSAD : NO_CHANNEL_REAL; }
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
