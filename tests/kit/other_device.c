/*
 * A device with other channels than the Appareil fictif, for the probe's
 * tests: two analog inputs, one binary input, one integer analog output,
 * no double analog output (its name is ""), six relays.  The probe must
 * learn these counts from the names the DLL gives.  Only the exports the
 * probe calls for the list and watch are here.
 */
#define EXPORT __declspec(dllexport)

static const char *name_of(int n, int count, const char *const *names)
{
    return n >= 0 && n < count ? names[n] : "";
}

static const char *const EA[] = {"entree 0", "entree 1"};
static const char *const EB[] = {"bouton"};
static const char *const SB[] = {"r0", "r1", "r2", "r3", "r4", "r5"};

EXPORT const char *__stdcall stdtitre(void) { return "Autre appareil"; }
EXPORT const char *__stdcall stddetail(void) { return "pour les essais de la sonde"; }
EXPORT int __stdcall stdea(int n) { return n >= 0 && n < 2 ? 10 + n : 777; }
EXPORT const char *__stdcall stdnea(int n) { return name_of(n, 2, EA); }
EXPORT double __stdcall stdead(int n) { return n >= 0 && n < 2 ? n + 0.5 : -777.0; }
EXPORT const char *__stdcall stdnead(int n) { return name_of(n, 2, EA); }
EXPORT int __stdcall stdeb(int n) { return n == 0; }
EXPORT const char *__stdcall stdneb(int n) { return name_of(n, 1, EB); }
EXPORT int __stdcall stdsa(int n, int v) { return n == 0 ? v : 777; }
EXPORT int _crsa(int n) { return n == 0 ? 7 : 777; }
EXPORT const char *__stdcall stdnsa(int n) { return n == 0 ? "sortie" : ""; }
EXPORT double __stdcall stdsad(int n, double v) { return n < 0 ? v : -777.0; }
EXPORT double __stdcall stdrsad(int n) { return n < 0 ? 0.0 : -777.0; }
EXPORT const char *__stdcall stdnsad(int n) { return n < 0 ? "?" : ""; }
EXPORT int __stdcall stdsb(int n, int etat) { return n >= 0 && n < 6 ? etat : 777; }
EXPORT int __stdcall stdrsb(int n) { return n >= 0 && n < 6 ? n % 2 : 777; }
EXPORT const char *__stdcall stdnsb(int n) { return name_of(n, 6, SB); }
