#define __USE_MINGW_ANSI_STDIO 1
#include "probe/args.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "probe/output.h"

namespace {

enum class Num { ok, bad, range };

/* An optional sign and decimal digits, or (hex) 0x and hex digits; no
   blank or anything else around them. */
Num parse_integer(const char *s, bool hex, long long lo, long long hi, long long *out)
{
    const char *p = s;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int base = 10;
    if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p)
        return Num::bad;
    unsigned long long v = 0;
    bool big = false;
    for (; *p; ++p) {
        int d = isdigit((unsigned char)*p)    ? *p - '0'
                : isxdigit((unsigned char)*p) ? tolower((unsigned char)*p) - 'a' + 10
                                              : 99;
        if (d >= base)
            return Num::bad;
        v = v * (unsigned)base + (unsigned)d;
        big = big || v > (1ull << 40);
    }
    long long x = neg ? -(long long)v : (long long)v;
    if (big || x < lo || x > hi)
        return Num::range;
    *out = x;
    return Num::ok;
}

/* "#" and exactly digits hex digits: a bit pattern. */
bool parse_bits(const char *s, int digits, uint64_t *out)
{
    if (s[0] != '#' || (int)strlen(s + 1) != digits)
        return false;
    uint64_t v = 0;
    for (const char *p = s + 1; *p; ++p) {
        if (!isxdigit((unsigned char)*p))
            return false;
        v = v << 4 | (uint64_t)(isdigit((unsigned char)*p) ? *p - '0'
                                                           : tolower((unsigned char)*p) - 'a' + 10);
    }
    *out = v;
    return true;
}

/* As C reads a double or a single (3.5, -1e300, inf, nan, 0x1p-3), or its
   bits as "#" and 16 or 8 hex digits; the result is the bits, never held
   in a floating-point variable, which on the x87 would quiet a signalling
   NaN.  A value beyond the type's range is refused; one below it reads as
   the nearest denormal or zero. */
template <class T> Num parse_real(const char *s, uint64_t *bits)
{
    if (parse_bits(s, 2 * sizeof(T), bits))
        return Num::ok;
    if (!*s || isspace((unsigned char)*s) || *s == '#')
        return Num::bad;
    char *end;
    errno = 0;
    T x;
    if constexpr (sizeof(T) == 8)
        x = strtod(s, &end);
    else
        x = strtof(s, &end);
    if (*end)
        return Num::bad;
    if (errno == ERANGE && isinf(x))
        return Num::range;
    *bits = 0;
    memcpy(bits, &x, sizeof(T)); /* the low bytes: x86 is little-endian */
    return Num::ok;
}

const char INT_FORM[] = "-2147483648 to 4294967295, decimal or 0x hex";

/* Why s does not read as a value of kind, as the end of a sentence
   beginning with s ("is not a 32-bit integer (...)"); "" when it does,
   with its words in w. */
std::string read_value(char kind, const char *s, uint32_t w[2])
{
    if (kind == 'i') {
        long long v;
        switch (parse_integer(s, true, INT32_MIN, UINT32_MAX, &v)) {
        case Num::ok: w[0] = (uint32_t)v; return "";
        case Num::bad: return std::string("is not a 32-bit integer (") + INT_FORM + ")";
        default: return std::string("is out of range (") + INT_FORM + ")";
        }
    }
    bool single = kind == 'f';
    const char *type = single ? "single" : "double";
    uint64_t bits;
    switch (single ? parse_real<float>(s, &bits) : parse_real<double>(s, &bits)) {
    case Num::ok:
        w[0] = (uint32_t)bits;
        w[1] = (uint32_t)(bits >> 32);
        return "";
    case Num::bad:
        return std::string("is not a ") + type + " (as C writes one, or # and " +
               (single ? "8" : "16") + " hex digits)";
    default:
        return std::string("is out of range (beyond the largest ") + type + "; infinity is inf)";
    }
}

}   // namespace

long count_arg(const char *who, const char *s, long lo, long hi, const char *unit)
{
    long long v;
    switch (parse_integer(s, false, lo, hi, &v)) {
    case Num::ok: return (long)v;
    case Num::bad: fail("%s '%s' is not a whole number (%ld to %ld%s)", who, s, lo, hi, unit);
    default: fail("%s '%s' is out of range (%ld to %ld%s)", who, s, lo, hi, unit);
    }
}

bool option_at(const char *cmd, int argc, const char *const *argv, int *i, std::string *name,
               const char **value)
{
    *name = argv[*i];
    if (name->rfind("--", 0) != 0)
        return false;
    if (size_t eq = name->find('='); eq != std::string::npos) {
        *value = argv[*i] + eq + 1;
        name->resize(eq);
    } else if (*i + 1 < argc) {
        *value = argv[++*i];
    } else {
        fail("%s: %s needs a value", cmd, name->c_str());
    }
    return true;
}

bool read_arg(char kind, const char *s, Arg *a, std::string *why)
{
    a->null = false;
    if (kind == 't' || (kind == 'p' && !strcmp(s, "(null)"))) {
        a->null = !strcmp(s, "(null)");
        a->w[0] = a->null || kind == 'p' ? 0 : (uint32_t)(uintptr_t)s;
        return true;
    }
    uint32_t w[2] = {0, 0};
    *why = read_value(kind == 'p' ? 'd' : kind, s, w);
    if (!why->empty())
        return false;
    a->w[0] = a->pointee[0] = w[0];
    a->w[1] = a->pointee[1] = w[1];
    return true;
}

void parse_arg(const char *who, char kind, const char *s, Arg *a)
{
    std::string why;
    if (!read_arg(kind, s, a, &why))
        fail("%s '%s' %s", who, s, why.c_str());
}
