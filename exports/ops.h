/*
 * The operations behind the entry points, in the device's own types
 * (integers, texts, doubles and singles as bits).  Each entry point of the
 * export table converts its arguments, calls one of these and converts the
 * result; the core operations are the device's.
 */
#ifndef FANTOMIO_EXPORTS_OPS_H
#define FANTOMIO_EXPORTS_OPS_H

#include "device/device.h"
#include "exports/channel.h"
#include "fp/ieee.h"

namespace op {

using ::detail;
using ::ea;
using ::ead;
using ::eb;
using ::nea;
using ::nead;
using ::neb;
using ::nsa;
using ::nsad;
using ::nsb;
using ::rsa;
using ::rsad;
using ::rsb;
using ::sa;
using ::sad;
using ::sb;
using ::titre;

static const f32 NOMBRE_77_77 = 0x429B8A3Du;

inline const char *titre_param(int32_t) { return titre(); }
inline const char *detail_param(int32_t) { return detail(); }
inline const char *titre_paramdouble(f64) { return titre(); }
inline const char *detail_paramdouble(f64) { return detail(); }

/* A whole number as a double result. */
inline Double whole(int32_t v) { return {nullptr, v}; }

/* Real-indexed: the channel number (and a relay state) rounded to the
   nearest whole number; integer results widened exactly.  Operations with
   a double result and one argument are given the caller's slot, as ead
   and rsad need it.  Those with a double result take their arguments
   where they lie and may round them on the x87 (channel_of_arg): their
   result takes an x87 register anyway; those with a text result keep to
   integer instructions. */
inline Double eadouble(const f64 &x, f64 &slot) { return ead(channel_of_arg(x), slot); }
inline const char *neadouble(f64 x) { return nead(channel_of_f64(x)); }
inline Double sadouble(const f64 &x, const f64 &xval) { return sad(channel_of_arg(x), xval); }
inline const char *nsadouble(f64 x) { return nsad(channel_of_f64(x)); }
inline Double rsadouble(const f64 &x, f64 &slot) { return rsad(channel_of_arg(x), slot); }
inline Double ebdouble(const f64 &x, f64 &) { return whole(eb(channel_of_arg(x))); }
inline const char *nebdouble(f64 x) { return neb(channel_of_f64(x)); }
inline Double sbdouble(const f64 &n, const f64 &etat)
{
    uint32_t cw = channel_word();
    return whole(sb(channel_of_arg(n, cw), channel_of_arg(etat, cw)));
}
inline const char *nsbdouble(f64 n) { return nsb(channel_of_f64(n)); }
inline Double rsbdouble(const f64 &n, f64 &) { return whole(rsb(channel_of_arg(n))); }

/* Single precision: widened exactly on the way in, rounded to nearest on
   the way out.  eas is a fixed value, whatever the channel.  A single
   result is the single's bits, or where the double lies that rounds to
   it, for the boundary to round (on the x87 when it may); a single
   written comes widened by the boundary too. */
struct Single {
    const f64 *wide;
    f32 bits;
};
inline f32 f32_of_single(Single s) { return s.wide ? f32_of_f64(*s.wide) : s.bits; }

inline Single eas(int32_t, f64 &) { return {nullptr, NOMBRE_77_77}; }
/* The single written, widened exactly by the caller into wide (on the x87
   where it may), is written as sad writes it; where sad gives back the
   value written, the result is the single itself, a signalling NaN made
   quiet as its narrowing would make it. */
inline Single sas(int32_t n, const f64 &wide, f32 val)
{
    Double r = sad(n, wide);
    if (r.at == &wide)
        return {nullptr,
                (val & 0x7FC00000u) == 0x7F800000u && (val << 10) ? val | 0x00400000u : val};
    return {r.at, 0};
}
inline Single rsas(int32_t n, f64 &slot) { return {rsad(n, slot).at, 0}; }
inline f32 ead_single(int32_t n)
{
    f64 slot;
    return f32_of_f64(f64_of_double(ead(n, slot)));
}

}   // namespace op

#endif
