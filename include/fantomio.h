/*
 * fantomio.h: every entry point of FANTOMIO.dll, the driver of the
 * "Appareil fictif", for C and C++ hosts.  Written by tools/gen-exports
 * from exports/table.h; do not edit.
 *
 * Link with the import library (libFANTOMIO.dll.a for MinGW GCC and Clang,
 * FANTOMIO.lib for MSVC; lib/ for 32-bit hosts, lib64/ for 64-bit ones,
 * whose DLL is bin64/FANTOMIO.dll) or load the DLL and declare pointers of
 * these types.  On Linux the same header declares what libfantomio.so
 * exports: the cdecl family and the parameter-text entry points, in the
 * platform's own C convention.
 *
 * Integers are signed 32-bit; texts are zero-terminated 8-bit strings owned
 * by the library (never change or free them); a channel the device does
 * not have answers FANTOMIO_NO_CHANNEL_INT, FANTOMIO_NO_CHANNEL_REAL or "".
 *
 * Left out: the decorated aliases of the cdecl names
 * ("P$FANTOMIO_CEA$LONGINT$$LONGINT" ...), which are not C identifiers;
 * they are the same functions as the "_c" names.
 */
#ifndef FANTOMIO_H
#define FANTOMIO_H

#define FANTOMIO_NO_CHANNEL_INT 777
#define FANTOMIO_NO_CHANNEL_REAL (-777.0)

/* FANTOMIO_STD, FANTOMIO_CDECL: stdcall and cdecl on 32-bit Windows, named
   even where cdecl is the default, so that a host compiled with another
   default convention (/Gz, -mrtd: libFANTOMIO.dll.a also has the names
   that -mrtd leaves undecorated) still calls them right; 64-bit Windows
   and Linux have one C convention only. */
#if defined(_WIN32) && !defined(_WIN64)
#define FANTOMIO_STD __stdcall
#define FANTOMIO_CDECL __cdecl
#else
#define FANTOMIO_STD
#define FANTOMIO_CDECL
#endif

#if defined(_MSC_VER)
#define FANTOMIO_INLINE static __inline
#else
#define FANTOMIO_INLINE static __inline__
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Cdecl family ("_c" names and pceas): every argument on the stack, pushed
 * last to first (the first nearest the return address); the caller removes
 * them; results: integers and pointers in EAX, doubles and singles in
 * ST(0) (rounded to their type).  There is no cdecl form of pead (use pead
 * or pstdead) or of psad (use psad).
 */

/* Core operations: analog inputs 0-3 (integer and double views), the
   analog output 0 (two views, remembered separately), binary inputs 0-1,
   relays 0-3, and the device's two texts. */
int FANTOMIO_CDECL _cea(int n);
const char *FANTOMIO_CDECL _cnea(int n);
double FANTOMIO_CDECL _cead(int n);
const char *FANTOMIO_CDECL _cnead(int n);
int FANTOMIO_CDECL _csa(int n, int valeur);
const char *FANTOMIO_CDECL _cnsa(int n);
double FANTOMIO_CDECL _csad(int n, double valeur);
const char *FANTOMIO_CDECL _cnsad(int n);
int FANTOMIO_CDECL _crsa(int n);
double FANTOMIO_CDECL _crsad(int n);
int FANTOMIO_CDECL _ceb(int n);
const char *FANTOMIO_CDECL _cneb(int n);
int FANTOMIO_CDECL _csb(int n, int etat);
const char *FANTOMIO_CDECL _cnsb(int n);
int FANTOMIO_CDECL _crsb(int n);
const char *FANTOMIO_CDECL _ctitre(void);
const char *FANTOMIO_CDECL _cdetail(void);

/* Real-indexed: the channel number (and a relay state) as a double,
   rounded to the nearest whole number, ties to even; every result a
   double. */
double FANTOMIO_CDECL _ceadouble(double x);
const char *FANTOMIO_CDECL _cneadouble(double x);
double FANTOMIO_CDECL _csadouble(double x, double xval);
const char *FANTOMIO_CDECL _cnsadouble(double x);
double FANTOMIO_CDECL _crsadouble(double x);
double FANTOMIO_CDECL _cebdouble(double x);
const char *FANTOMIO_CDECL _cnebdouble(double x);
double FANTOMIO_CDECL _csbdouble(double n, double etat);
const char *FANTOMIO_CDECL _cnsbdouble(double n);
double FANTOMIO_CDECL _crsbdouble(double n);

/* Single precision (_ceas is 77.77 whatever the channel), and a single
   read through a pointer to library-owned storage. */
float FANTOMIO_CDECL _ceas(int n);
float FANTOMIO_CDECL _csas(int n, float val);
float FANTOMIO_CDECL _crsas(int n);
float *FANTOMIO_CDECL pceas(int n);

/* Texts: arguments read as numbers (a null pointer or a non-number reads
   as 0); values written as 22-character number texts such as
   " 3.33330000000000E+002", names unchanged. */
const char *FANTOMIO_CDECL _ceadstr(const char *x);
const char *FANTOMIO_CDECL _cneadstr(const char *x);
const char *FANTOMIO_CDECL _csadstr(const char *x, const char *xval);
const char *FANTOMIO_CDECL _cnsadstr(const char *x);
const char *FANTOMIO_CDECL _cebstr(const char *x);
const char *FANTOMIO_CDECL _cnebstr(const char *x);
const char *FANTOMIO_CDECL _csbstr(const char *n, const char *etat);
const char *FANTOMIO_CDECL _cnsbstr(const char *n);

/* Parameter-text entry points (stdcall on Windows): the title or the
   detail, whatever the argument. */
const char *FANTOMIO_STD titreparam(int n);
const char *FANTOMIO_STD detailparam(int n);
const char *FANTOMIO_STD titreparamdouble(double n);
const char *FANTOMIO_STD detailparamdouble(double n);

#if defined(_WIN64)

/*
 * 64-bit Windows (bin64/FANTOMIO.dll): every family in the one x64
 * convention, the first four arguments by position in RCX, RDX, R8, R9
 * (integers and pointers) or XMM0, XMM1, XMM2, XMM3 (doubles and singles),
 * the others on the stack; the caller removes them; results: integers and
 * pointers in RAX, doubles and singles in XMM0 (a double bit for bit, a
 * signalling NaN too).  The names of an operation are one function, so
 * every compiler calls every family, MSVC included, and each takes its
 * arguments in the order declared, sadouble and sbdouble too
 * (fantomio_sadouble and fantomio_sbdouble stay for code that builds for
 * both).
 */

/* Stdcall family ("std" names, titreparam, detailparam, titreparamdouble,
   detailparamdouble, pstdead and pstdeas).  There is no stdcall form of
   rsa (use rsa or _crsa) or of psad (use psad). */

/* Core operations. */
int stdea(int n);
const char *stdnea(int n);
double stdead(int n);
const char *stdnead(int n);
int stdsa(int n, int valeur);
const char *stdnsa(int n);
double stdsad(int n, double valeur);
const char *stdnsad(int n);
double stdrsad(int n);
int stdeb(int n);
const char *stdneb(int n);
int stdsb(int n, int etat);
const char *stdnsb(int n);
int stdrsb(int n);
const char *stdtitre(void);
const char *stddetail(void);

/* Real-indexed. */
double stdeadouble(double x);
const char *stdneadouble(double x);
double stdsadouble(double x, double xval);
const char *stdnsadouble(double x);
double stdrsadouble(double x);
double stdebdouble(double x);
const char *stdnebdouble(double x);
double stdsbdouble(double n, double etat);
const char *stdnsbdouble(double n);
double stdrsbdouble(double n);

/* Single precision, and results through a pointer to library-owned storage
   that holds the value until the same entry point is called again. */
float stdeas(int n);
float stdsas(int n, float val);
float stdrsas(int n);
double *pstdead(int n);
float *pstdeas(int n);

/* Texts. */
const char *stdeadstr(const char *x);
const char *stdneadstr(const char *x);
const char *stdsadstr(const char *x, const char *xval);
const char *stdnsadstr(const char *x);
const char *stdebstr(const char *x);
const char *stdnebstr(const char *x);
const char *stdsbstr(const char *n, const char *etat);
const char *stdnsbstr(const char *n);

/* Register family (the bare names). */

/* Core operations. */
int ea(int n);
const char *nea(int n);
double ead(int n);
const char *nead(int n);
int sa(int n, int valeur);
const char *nsa(int n);
double sad(int n, double valeur);
const char *nsad(int n);
int rsa(int n);
double rsad(int n);
int eb(int n);
const char *neb(int n);
int sb(int n, int etat);
const char *nsb(int n);
int rsb(int n);
const char *titre(void);
const char *detail(void);

/* Real-indexed. */
double eadouble(double x);
const char *neadouble(double x);
double sadouble(double x, double xval);
const char *nsadouble(double x);
double rsadouble(double x);
double ebdouble(double x);
const char *nebdouble(double x);
double sbdouble(double n, double etat);
const char *nsbdouble(double n);
double rsbdouble(double n);

FANTOMIO_INLINE double fantomio_sadouble(double x, double xval) { return sadouble(x, xval); }
FANTOMIO_INLINE double fantomio_sbdouble(double n, double etat) { return sbdouble(n, etat); }

/* Results through a pointer: psad reads *valeur once and writes it to the
   double analog output. */
double *pead(int n);
double *psad(int n, const double *valeur);

#elif defined(_WIN32)

/*
 * Stdcall family ("std" names, titreparam, detailparam, titreparamdouble,
 * detailparamdouble, pstdead and pstdeas): arguments as cdecl; the callee
 * removes them; results as cdecl.  There is no stdcall form of rsa (use
 * rsa or _crsa) or of psad (use psad).
 */

/* Core operations. */
int __stdcall stdea(int n);
const char *__stdcall stdnea(int n);
double __stdcall stdead(int n);
const char *__stdcall stdnead(int n);
int __stdcall stdsa(int n, int valeur);
const char *__stdcall stdnsa(int n);
double __stdcall stdsad(int n, double valeur);
const char *__stdcall stdnsad(int n);
double __stdcall stdrsad(int n);
int __stdcall stdeb(int n);
const char *__stdcall stdneb(int n);
int __stdcall stdsb(int n, int etat);
const char *__stdcall stdnsb(int n);
int __stdcall stdrsb(int n);
const char *__stdcall stdtitre(void);
const char *__stdcall stddetail(void);

/* Real-indexed. */
double __stdcall stdeadouble(double x);
const char *__stdcall stdneadouble(double x);
double __stdcall stdsadouble(double x, double xval);
const char *__stdcall stdnsadouble(double x);
double __stdcall stdrsadouble(double x);
double __stdcall stdebdouble(double x);
const char *__stdcall stdnebdouble(double x);
double __stdcall stdsbdouble(double n, double etat);
const char *__stdcall stdnsbdouble(double n);
double __stdcall stdrsbdouble(double n);

/* Single precision, and results through a pointer to library-owned storage
   that holds the value until the same entry point is called again. */
float __stdcall stdeas(int n);
float __stdcall stdsas(int n, float val);
float __stdcall stdrsas(int n);
double *__stdcall pstdead(int n);
float *__stdcall pstdeas(int n);

/* Texts. */
const char *__stdcall stdeadstr(const char *x);
const char *__stdcall stdneadstr(const char *x);
const char *__stdcall stdsadstr(const char *x, const char *xval);
const char *__stdcall stdnsadstr(const char *x);
const char *__stdcall stdebstr(const char *x);
const char *__stdcall stdnebstr(const char *x);
const char *__stdcall stdsbstr(const char *n, const char *etat);
const char *__stdcall stdnsbstr(const char *n);

/*
 * Register family (the bare names): the first three integer and pointer
 * arguments in EAX, EDX, ECX, in declaration order; double and single
 * arguments on the stack, pushed in declaration order (the last nearest
 * the return address); the callee removes them; results as cdecl.  GCC and
 * Clang express it with regparm (integers in registers) and stdcall (the
 * callee pops the doubles).
 *
 * MSVC has no such convention (its __fastcall uses ECX and EDX).  Under
 * MSVC each name of this family is declared with FANTOMIO_REGISTER, so
 * that calling it stops the build with the stdcall and cdecl names to call
 * instead (clang-cl: an error; MSVC: warning C4996, and the link fails, for
 * FANTOMIO.lib carries none of these names).
 */
#if !defined(_MSC_VER)
#define FANTOMIO_REG1 __attribute__((regparm(1)))
#define FANTOMIO_REG2 __attribute__((regparm(2)))
#define FANTOMIO_REG1_POP __attribute__((regparm(1), stdcall))
#define FANTOMIO_REGISTER(instead)
#else
#define FANTOMIO_REG1
#define FANTOMIO_REG2
#define FANTOMIO_REG1_POP
#define FANTOMIO_REGISTER_TEXT(instead)                                      \
    "register family, which MSVC cannot call; use " instead
#if defined(__clang__)
#define FANTOMIO_REGISTER(instead) __attribute__((unavailable(FANTOMIO_REGISTER_TEXT(instead))))
#else
#define FANTOMIO_REGISTER(instead) __declspec(deprecated(FANTOMIO_REGISTER_TEXT(instead)))
#endif
#endif

/* Core operations. */
FANTOMIO_REGISTER("stdea (stdcall) or _cea (cdecl)") int FANTOMIO_REG1 ea(int n);
FANTOMIO_REGISTER("stdnea (stdcall) or _cnea (cdecl)") const char *FANTOMIO_REG1 nea(int n);
FANTOMIO_REGISTER("stdead (stdcall) or _cead (cdecl)") double FANTOMIO_REG1 ead(int n);
FANTOMIO_REGISTER("stdnead (stdcall) or _cnead (cdecl)") const char *FANTOMIO_REG1 nead(int n);
FANTOMIO_REGISTER("stdsa (stdcall) or _csa (cdecl)") int FANTOMIO_REG2 sa(int n, int valeur);
FANTOMIO_REGISTER("stdnsa (stdcall) or _cnsa (cdecl)") const char *FANTOMIO_REG1 nsa(int n);
FANTOMIO_REGISTER("stdsad (stdcall) or _csad (cdecl)") double FANTOMIO_REG1_POP sad(int n, double valeur);
FANTOMIO_REGISTER("stdnsad (stdcall) or _cnsad (cdecl)") const char *FANTOMIO_REG1 nsad(int n);
FANTOMIO_REGISTER("_crsa (cdecl; there is no stdcall form)") int FANTOMIO_REG1 rsa(int n);
FANTOMIO_REGISTER("stdrsad (stdcall) or _crsad (cdecl)") double FANTOMIO_REG1 rsad(int n);
FANTOMIO_REGISTER("stdeb (stdcall) or _ceb (cdecl)") int FANTOMIO_REG1 eb(int n);
FANTOMIO_REGISTER("stdneb (stdcall) or _cneb (cdecl)") const char *FANTOMIO_REG1 neb(int n);
FANTOMIO_REGISTER("stdsb (stdcall) or _csb (cdecl)") int FANTOMIO_REG2 sb(int n, int etat);
FANTOMIO_REGISTER("stdnsb (stdcall) or _cnsb (cdecl)") const char *FANTOMIO_REG1 nsb(int n);
FANTOMIO_REGISTER("stdrsb (stdcall) or _crsb (cdecl)") int FANTOMIO_REG1 rsb(int n);
FANTOMIO_REGISTER("stdtitre (stdcall) or _ctitre (cdecl)") const char *titre(void);
FANTOMIO_REGISTER("stddetail (stdcall) or _cdetail (cdecl)") const char *detail(void);

/* Real-indexed.  The entries with one stack argument are stdcall as they
   stand.  Those with more take the last nearest the return address, which
   is stdcall with the parameters reversed: sadouble and sbdouble are
   declared so, and fantomio_sadouble / fantomio_sbdouble take them in
   their natural order. */
FANTOMIO_REGISTER("stdeadouble (stdcall) or _ceadouble (cdecl)") double __stdcall eadouble(double x);
FANTOMIO_REGISTER("stdneadouble (stdcall) or _cneadouble (cdecl)") const char *__stdcall neadouble(double x);
FANTOMIO_REGISTER("stdsadouble (stdcall) or _csadouble (cdecl)") double __stdcall sadouble(double xval, double x);   /* reversed */
FANTOMIO_REGISTER("stdnsadouble (stdcall) or _cnsadouble (cdecl)") const char *__stdcall nsadouble(double x);
FANTOMIO_REGISTER("stdrsadouble (stdcall) or _crsadouble (cdecl)") double __stdcall rsadouble(double x);
FANTOMIO_REGISTER("stdebdouble (stdcall) or _cebdouble (cdecl)") double __stdcall ebdouble(double x);
FANTOMIO_REGISTER("stdnebdouble (stdcall) or _cnebdouble (cdecl)") const char *__stdcall nebdouble(double x);
FANTOMIO_REGISTER("stdsbdouble (stdcall) or _csbdouble (cdecl)") double __stdcall sbdouble(double etat, double n);   /* reversed */
FANTOMIO_REGISTER("stdnsbdouble (stdcall) or _cnsbdouble (cdecl)") const char *__stdcall nsbdouble(double n);
FANTOMIO_REGISTER("stdrsbdouble (stdcall) or _crsbdouble (cdecl)") double __stdcall rsbdouble(double n);

#if !defined(_MSC_VER)
FANTOMIO_INLINE double fantomio_sadouble(double x, double xval) { return sadouble(xval, x); }
FANTOMIO_INLINE double fantomio_sbdouble(double n, double etat) { return sbdouble(etat, n); }
#else
FANTOMIO_REGISTER("stdsadouble (stdcall) or _csadouble (cdecl)") double fantomio_sadouble(double x, double xval);
FANTOMIO_REGISTER("stdsbdouble (stdcall) or _csbdouble (cdecl)") double fantomio_sbdouble(double n, double etat);
#endif

/* Results through a pointer: psad reads *valeur once and writes it to the
   double analog output. */
FANTOMIO_REGISTER("pstdead (stdcall; there is no cdecl form)") double *FANTOMIO_REG1 pead(int n);
FANTOMIO_REGISTER("stdsad (stdcall) or _csad (cdecl)") double *FANTOMIO_REG2 psad(int n, const double *valeur);

#endif /* _WIN32 */

#ifdef __cplusplus
}
#endif

#endif
