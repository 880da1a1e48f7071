/*
 * Clock readings.  The three values share one definition: the reading's
 * time becomes a fraction of the day (FRACTIONDEHEURE), and the second
 * counts are split back out of it (HEUREDEFRACTION).  The split rounds the
 * product fraction x 86,400,000 to the nearest integer, which gives back
 * the exact millisecond of the day for every reading; truncating would lose
 * one millisecond for about one reading in sixteen.
 *
 * Since the split gives back the reading's own fields for every millisecond
 * of the day (the unit tests try all of them), the second counts are taken
 * from the fields, and a field out of range gives the split of 0.0, that is
 * midnight.  Only the date-time value needs arithmetic.
 *
 * That arithmetic is done in double precision inside an FPU scope, run by
 * x87_run(), so the results are the same bits whatever precision and
 * rounding the host set and whatever it left on the x87 stack.  Nothing is
 * kept between calls: any thread may read the clock at any time.
 */
#include "clock.h"

#include "bits.h"
#include "fpuscope.h"
#include "x87stack.h"

#if defined(_WIN32)
#include <windows.h>
static HorlogeLecture lecture_systeme(void)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return HorlogeLecture{st.wYear, st.wMonth, st.wDay, st.wHour,
                          st.wMinute, st.wSecond, st.wMilliseconds};
}
#else
#include <sys/time.h>
#include <time.h>
static HorlogeLecture lecture_systeme(void)
{
    struct timeval tv;
    struct tm tm;
    gettimeofday(&tv, nullptr);
    time_t s = tv.tv_sec;
    localtime_r(&s, &tm);
    return HorlogeLecture{(uint16_t)(tm.tm_year + 1900), (uint16_t)(tm.tm_mon + 1),
                          (uint16_t)tm.tm_mday, (uint16_t)tm.tm_hour,
                          (uint16_t)tm.tm_min, (uint16_t)tm.tm_sec,
                          (uint16_t)(tv.tv_usec / 1000)};
}
#endif

static HorlogeSource source = lecture_systeme;

void horloge_source(HorlogeSource src) { source = src ? src : lecture_systeme; }

HorlogeLecture HORLOGELOCALE(void) { return source(); }

static const uint16_t jours_du_mois[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

static bool bissextile(uint32_t a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

int32_t JOURDEDATE(uint16_t annee, uint16_t mois, uint16_t jour)
{
    if (annee < 1 || annee > 9999 || mois < 1 || mois > 12 || jour < 1)
        return 0;
    uint32_t longueur = jours_du_mois[mois - 1] + (mois == 2 && bissextile(annee));
    if (jour > longueur)
        return 0;

    /* Years begin on 1 March, so that the leap day ends the year. */
    uint32_t m, y;
    if (mois > 2) { m = mois - 3u; y = annee; }
    else          { m = mois + 9u; y = annee - 1u; }
    uint32_t c = y / 100, r = y - 100 * c;
    uint32_t n = (146097 * c) / 4 + (1461 * r) / 4 + (153 * m + 2) / 5 + jour;
    return (int32_t)(n - 693900u);
}

static const uint32_t MS_JOUR = 86400000, MS_HEURE = 3600000, MS_MINUTE = 60000, MS_SECONDE = 1000;

/* A time of day that has a fraction; any other splits as midnight. */
static bool heure_valide(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    return h <= 23 && m <= 59 && s <= 59 && ms <= 999;
}

/* Time-of-day fraction; the caller holds an FPU_DOUBLE scope. */
static double fraction(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    if (!heure_valide(h, m, s, ms))
        return 0.0;
    int32_t t = (int32_t)(h * MS_HEURE + m * MS_MINUTE + s * MS_SECONDE + ms);
    fpu_in(t);
    return (double)t / (double)MS_JOUR;   /* t < 2^27: a signed load is exact */
}

/* Split of a fraction; the caller holds an FPU_DOUBLE scope. */
static HeureParts split(double x)
{
    /* g := |x - trunc(x)|.  A time-of-day fraction is its own; any other
       value loses its integer bits. */
    double g = x;
    if (!(x >= 0.0 && x < 1.0)) {
        uint64_t b = bits_of(x) & ~(1ull << 63);
        int e = (int)(b >> 52) - 1023;
        if (e >= 52 || b > 0x7FF0000000000000ull)      /* integral, infinite or NaN */
            g = 0.0;
        else if (e < 0)
            g = double_of(b);
        else
            g = double_of(b) - double_of(b & ~((1ull << (52 - e)) - 1));  /* exact */
    }

    /* l := g x 86,400,000 rounded to an integer, ties to even: adding 2^52
       to a value below 2^52 rounds it so, and leaves l in the low bits. */
    double p = g * (double)MS_JOUR;
    double y = p + 0x1p52;
    fpu_out(y);
    uint32_t l = (uint32_t)bits_of(y);

    HeureParts r;
    r.heure = (uint16_t)(l / MS_HEURE);   l %= MS_HEURE;
    r.minute = (uint16_t)(l / MS_MINUTE); l %= MS_MINUTE;
    r.seconde = (uint16_t)(l / MS_SECONDE);
    r.milli = (uint16_t)(l % MS_SECONDE);
    return r;
}

/* The x87 work of the three operations below, each with its arguments and
   result in memory.  It needs double precision, and raises the inexact
   flag alone: a whole number below 2^27 loads exactly and divides by
   86,400,000 into [0, 1), and a day count plus such a fraction stays far
   inside the double range, so a host that unmasks nothing but overflow,
   zero-divide or invalid keeps its masks.  The split takes any double,
   which may be a signalling NaN or a denormal: its scope masks those. */
struct FractionJob { uint16_t h, m, s, ms; f64 x; };
struct SplitJob { f64 x; HeureParts p; };
struct DateJob { int32_t d; uint16_t h, m, s, ms; f64 *v; };

static void fraction_job(void *arg)
{
    FractionJob *j = (FractionJob *)arg;
    FpuScope fpu(FPU_DOUBLE, FPU_INEXACT);
    double x = fraction(j->h, j->m, j->s, j->ms);
    fpu_out(x);
    __builtin_memcpy(&j->x, &x, 8);
}

static void split_job(void *arg)
{
    SplitJob *j = (SplitJob *)arg;
    FpuScope fpu(FPU_DOUBLE, FPU_INEXACT | FPU_INVALID | FPU_DENORMAL);
    f64 x = j->x;
    fpu_in(x);
    j->p = split(double_of(x));
}

/* The fraction counts forward from the start of the day on both sides of
   day 0, as in the OLE Automation date; x is its own fractional part.  The
   sum goes to the caller's double in one store. */
static void date_job(void *arg)
{
    DateJob *j = (DateJob *)arg;
    FpuScope fpu(FPU_DOUBLE, FPU_INEXACT);
    int32_t d = j->d;
    fpu_in(d);
    double x = fraction(j->h, j->m, j->s, j->ms);
    double v = d >= 0 ? (double)d + x : (double)d - x;
    fpu_out(v);
    __builtin_memcpy(j->v, &v, 8);
}

f64 FRACTIONDEHEURE(uint16_t h, uint16_t m, uint16_t s, uint16_t ms)
{
    FractionJob j = {h, m, s, ms, 0};
    x87_run(fraction_job, &j);
    return j.x;
}

HeureParts HEUREDEFRACTION(f64 x)
{
    SplitJob j = {x, {0, 0, 0, 0}};
    x87_run(split_job, &j);
    return j.p;
}

uint16_t SECONDEDANSMIN(void)
{
    HorlogeLecture t = HORLOGELOCALE();
    return heure_valide(t.heure, t.minute, t.seconde, t.milli) ? t.seconde : 0;
}

uint32_t SECONDEDANSJOUR(void)
{
    HorlogeLecture t = HORLOGELOCALE();
    if (!heure_valide(t.heure, t.minute, t.seconde, t.milli))
        return 0;
    return ((uint32_t)t.heure * 60 + t.minute) * 60 + t.seconde;
}

void DATEFRACTIONDEJOUR(f64 *v)
{
    HorlogeLecture t = HORLOGELOCALE();
    DateJob j = {JOURDEDATE(t.annee, t.mois, t.jour), t.heure, t.minute, t.seconde, t.milli, v};
    x87_run(date_job, &j);
}
