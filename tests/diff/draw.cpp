// The draws of the differential tests (tests/diff/draw.h).
#include "tests/diff/draw.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fp/bits.h"
#include "tests/diff/model.h"

namespace draw {

std::string format(const char *f, ...)
{
    char s[512];
    va_list a;
    va_start(a, f);
    std::vsnprintf(s, sizeof s, f, a);
    va_end(a);
    return s;
}

namespace {

/* The nearest double to a decimal text, or a few units in the last place
   beside it. */
uint64_t near(Draw &r, const std::string &decimal, int spread)
{
    return bits_of(std::strtod(decimal.c_str(), nullptr)) +
           (uint64_t)(int64_t)r.between(-spread, spread);
}

}   // namespace

uint64_t random_double(Draw &r)
{
    const uint64_t sign = r.bits() & 0x8000000000000000ull;
    const std::string e = "e" + std::to_string(r.between(-324, 308));
    switch (r.below(9)) {
    case 0: /* any bits: NaNs and infinities too */ return r.bits();
    case 1: /* any finite binade, evenly */ return sign | (r.below(0x7FF) << 52) | (r.bits() >> 12);
    case 2: /* subnormal, of any width */ return sign | ((r.bits() >> 12) >> r.below(52));
    case 3: /* powers of ten and the doubles just below and above */
        return sign | near(r, "1" + e, 3);
    case 4: { /* runs of nines: the carries into the guard digit */
        const std::string tail = r.digits(r.between(0, 3));
        return sign | near(r,
                           std::to_string(r.between(1, 9)) + "." +
                               std::string(r.between(12, 17), '9') + tail + e,
                           2);
    }
    case 5: { /* 15 digits and a tail at a rounding threshold */
        static const char *const tails[] = {"5",    "5000",  "50000001", "49999999", "4999",
                                            "278",  "2776",  "2780",     "478",      "4780",
                                            "4978", "49978", "0",        "9999",     "0001"};
        const std::string m = std::string(1, r.nonzero_digit()) + "." + r.digits(14);
        return sign | near(r, m + tails[r.below(std::size(tails))] + e, 1);
    }
    case 6: /* 15 significant digits */
        return sign | near(r, std::string(1, r.nonzero_digit()) + "." + r.digits(14) + e, 1);
    case 7: { /* whole numbers, and halves of them */
        const uint64_t n = r.bits() >> r.below(64);
        const double w = r.one_in(4) ? (double)n + 0.5 : (double)n;
        return sign | bits_of(r.one_in(4) ? std::ldexp(w, r.between(-60, 200)) : w);
    }
    default: { /* few digits, at a moderate exponent */
        const std::string m = std::string(1, r.nonzero_digit()) + "." + r.digits(r.between(0, 6));
        return sign | near(r, m + "e" + std::to_string(r.between(-8, 20)), 1);
    }
    }
}

namespace {

/* A text of the accepted form: blanks, a sign, digits with or without a
   point, an exponent. */
std::string grammar_text(Draw &r)
{
    std::string t;
    if (r.one_in(4))
        for (int i = r.between(1, 3); i > 0; i--)
            t += r.one_in(2) ? ' ' : '\t';
    if (!r.one_in(3))
        t += r.one_in(2) ? '+' : '-';
    auto some_digits = [&] {
        switch (r.below(5)) {
        case 0: return std::string();
        case 1: return r.digits(r.between(1, 3));
        case 2: return std::string(r.between(1, 20), '0') + r.digits(r.between(1, 5));
        case 3: return r.digits(r.between(1, 20));
        default: return r.digits(r.between(1, 60));
        }
    };
    t += some_digits();
    if (r.one_in(2))
        t += '.' + some_digits();
    if (r.one_in(2)) {
        t += r.one_in(2) ? 'e' : 'E';
        if (!r.one_in(3))
            t += r.one_in(2) ? '+' : '-';
        if (r.one_in(5))
            t += std::string(r.between(1, 12), '0');
        int e;
        switch (r.below(200)) {
        case 0: e = r.between(4900, 4960); break;
        case 1: e = r.between(9800, 9900); break;
        case 2: e = r.between(9901, 12000); break;
        default: e = r.one_in(2) ? r.between(0, 30) : r.between(0, 400); break;
        }
        t += std::to_string(e);
    }
    return t;
}

/* A text of the accepted form spoilt in one place. */
std::string near_miss(Draw &r, std::string t)
{
    static const char junk[] = " \t\n\r\v\f,.;:+-eEdDxX$_#0123456789aAnNiIfF\0\x7f\x80\xa0\xff";
    const char ch = junk[r.below(sizeof junk - 1)];
    const size_t at = r.below(t.size() + 1);
    switch (r.below(6)) {
    case 0: t.insert(at, 1, ch); break;
    case 1:
        if (!t.empty())
            t[at % t.size()] = ch;
        break;
    case 2:
        if (!t.empty())
            t.erase(at % t.size(), 1);
        break;
    case 3:
        if (!t.empty())
            t.insert(at % t.size(), 1, t[at % t.size()]);
        break;
    case 4: t += ch; break;
    default: t.insert(0, 1, ch); break;
    }
    return t;
}

/* A number of 1 to 20 significant digits with an exponent spread evenly
   over -330 to 330, or over -4950 to 4950, where the powers of ten apply
   in two stages from 4930 on. */
std::string spread_text(Draw &r)
{
    std::string t = r.one_in(2) ? "-" : "";
    t += r.nonzero_digit();
    const int digits = r.between(0, 19);
    if (digits)
        t += "." + r.digits(digits);
    const int span = r.one_in(2) ? 330 : 4950;
    return t + (r.one_in(2) ? "e" : "E") + std::to_string(r.between(-span, span));
}

/* A text of about 255 characters: padded out with blanks or zeros, or a long
   run of digits. */
std::string long_text(Draw &r)
{
    const size_t len = r.one_in(2) ? (size_t)r.between(254, 257) : (size_t)r.between(200, 300);
    switch (r.below(4)) {
    case 0: {
        std::string t = model::number_text(random_double(r));
        return std::string(len > t.size() ? len - t.size() : 0, r.one_in(2) ? ' ' : '\t') + t;
    }
    case 1: {
        std::string t = r.one_in(2) ? "-" : "";
        t += "0.";
        while (t.size() + 1 < len)
            t += '0';
        return t + r.nonzero_digit();
    }
    case 2: {
        const std::string e = "e-" + std::to_string(r.between(100, 400));
        std::string t(1, r.nonzero_digit());
        while (t.size() + e.size() < len)
            t += r.digit();
        return t + e;
    }
    default: {
        std::string t = r.digits(r.between(1, 30)) + ".";
        while (t.size() < len)
            t += r.digit();
        return t;
    }
    }
}

/* A short run of the characters numbers are made of, in any order. */
std::string scrap(Draw &r)
{
    static const char alphabet[] = "0123456789+-.eE \t\n,";
    std::string t;
    for (int i = r.between(0, 8); i > 0; i--)
        t += alphabet[r.below(sizeof alphabet - 1)];
    return t;
}

/* A double as a general-purpose formatter writes it. */
std::string formatted(Draw &r)
{
    const double x = double_of(random_double(r));
    static const char *const forms[] = {"%.*e", "%.*E", "%.*g", "%.*G", "%.*f"};
    const int form = (int)r.below(std::size(forms));
    if (!std::isfinite(x) || (form == 4 && std::fabs(x) > 1e40))
        return model::number_text(bits_of(x));
    return format(forms[form], r.between(0, 20), x);
}

}   // namespace

std::string random_text(Draw &r)
{
    switch (r.below(9)) {
    case 0:
    case 1: return model::number_text(random_double(r));
    case 2: return formatted(r);
    case 3:
    case 4: return grammar_text(r);
    case 5:
        return near_miss(r, r.one_in(2) ? grammar_text(r) : model::number_text(random_double(r)));
    case 6: return long_text(r);
    case 7: return spread_text(r);
    default: return scrap(r);
    }
}

namespace {

std::string point_first(Draw &r, int n)
{
    std::string s(1, r.nonzero_digit());
    return s + "." + r.digits(n - 1);
}

}   // namespace

namespace {

/* digits with the point after the first `whole` of them (moved by an
   exponent now and then), a sign and blanks in front. */
std::string placed(Draw &r, const std::string &digits, int whole)
{
    std::string t;
    if (r.one_in(4))
        t += r.one_in(2) ? " " : "\t ";
    if (r.one_in(3))
        t += r.one_in(2) ? "-" : "+";
    if (r.one_in(4)) {
        const int at = r.between(0, (int)digits.size());
        return t + digits.substr(0, at) + "." + digits.substr(at) +
               format("%c%+d", r.one_in(2) ? 'e' : 'E', whole - at);
    }
    return t + (whole ? digits.substr(0, whole) : "0") + "." + digits.substr(whole);
}

/* A fraction at or near a half: 5 then run zeros, 4 then run nines, each
   ending there or in another digit. */
std::string near_half(Draw &r, int run)
{
    switch (r.below(4)) {
    case 0: return "5" + std::string(run, '0');
    case 1: return "5" + std::string(run, '0') + r.nonzero_digit() + r.digits(r.between(0, 3));
    case 2: return "4" + std::string(run, '9');
    default:
        return "4" + std::string(run, '9') + (char)('0' + r.below(9)) + r.digits(r.between(0, 3));
    }
}

}   // namespace

std::string half_text(Draw &r)
{
    std::string w;
    if (r.one_in(3))
        w = std::to_string(r.below(r.one_in(2) ? 10 : 100000));
    else if (int n = r.between(0, 20))
        w = std::string(1, r.nonzero_digit()) + r.digits(n - 1);
    if (w == "0")
        w.clear();
    return placed(r, w + near_half(r, r.between(0, 20)), (int)w.size());
}

std::vector<std::string> half_texts(void)
{
    std::vector<std::string> v;
    Draw r(0x48414C46, 0);
    for (int whole = 0; whole <= 20; whole++)
        for (int run = 0; run <= 20; run++) {
            const std::string w =
                whole ? std::string(1, r.nonzero_digit()) + r.digits(whole - 1) : "";
            for (const char *f : {"5", "51", "49", "48"}) {
                std::string frac = std::string(1, f[0]) + std::string(run, f[0] == '5' ? '0' : '9');
                if (f[1])
                    frac[frac.size() - 1] = f[1];
                v.push_back((w.empty() ? "0" : w) + "." + frac);
                v.push_back("-" + w + "." + frac);
            }
        }
    for (int n = 0; n <= 64; n++) /* the small halves, every one */
        for (const char *s : {"", "-"})
            v.push_back(format("%s%d.5", s, n));
    return v;
}

std::string class_text(Draw &r)
{
    static const int longer[] = {64, 128, 250};
    const int n = r.one_in(8) ? longer[r.below(3)] : r.between(1, 32);
    const std::string sign = r.one_in(4) ? "-" : "";
    switch (r.below(11)) {
    case 0: return sign + point_first(r, n);
    case 1: { /* the point after any digit, or none */
        std::string s = std::string(1, r.nonzero_digit()) + r.digits(n - 1);
        const int at = r.between(1, n);
        return sign + (at == n ? s : s.insert((size_t)at, "."));
    }
    case 2: return sign + point_first(r, n) + format("E%+d", r.between(-99, 99));
    case 3: { /* the number text of a double of any decimal exponent */
        const double m = 1 + 9 * (double)(r.bits() >> 11) * 0x1p-53;
        const int e = r.between(-324, 308);
        const double x = e < -300 ? m * 1e-300 * std::pow(10.0, e + 300) : m * std::pow(10.0, e);
        return model::number_text(bits_of(sign.empty() ? x : -x));
    }
    case 4: /* subnormal values */
        return sign + point_first(r, r.between(1, 17)) + format("e-%d", r.between(308, 324));
    case 5: /* near the largest double, either side */
        return sign + "1." + std::string(1, (char)('5' + r.below(4))) + r.digits(r.between(0, 16)) +
               "e308";
    case 6: /* beyond the range, above or below */
        return sign + point_first(r, r.between(1, 17)) +
               (r.one_in(2) ? format("e%d", r.between(309, 5000))
                            : format("e-%d", r.between(325, 5000)));
    case 7: { /* the device's texts of NaN and the infinities, or a blank fewer */
        static const char *const w[] = {"Nan", "+Inf", "-Inf"};
        const char *word = w[r.below(3)];
        return std::string(22 - std::strlen(word) - r.below(2), ' ') + word;
    }
    case 8: { /* signs, blanks and tabs in front */
        static const char *const s[] = {"+", "-", " -", " +", "\t-", "\t +"};
        return s[r.below(std::size(s))] + point_first(r, r.between(1, 20));
    }
    case 9: return half_text(r);
    default: return sign + point_first(r, n) + format("e%+d", r.between(-330, 330));
    }
}

std::vector<uint64_t> edge_doubles(void)
{
    // clang-format off
    static const double known[] = {
    0.0, 1.0, 59.0, 86399.0, 222.0, 333.0, 333.33, 777.0, (double)77.77f, 43831.5, 0.00001,
    0.1, 1.5e300, DBL_MAX, DBL_MIN, 0x1p-1074, 0.12345678901234529, 123456789012344.5,
    1.9999999999999998, 0.9999999999999999, 9.999999999999998, 99999999999999.97,
    9999999999999996.0, 1e15, 1e16, 1e17, 99999999999999.5, 999999999999999.5, 0.5,
};
    // clang-format on

    std::vector<uint64_t> v;
    for (double d : known)
        for (int s = -2; s <= 2; s++)
            for (uint64_t sign : {0ull, 0x8000000000000000ull})
                v.push_back((bits_of(d) + (uint64_t)(int64_t)s) ^ sign);
    for (uint64_t x : {0x7FF0000000000000ull, 0xFFF0000000000000ull, 0x7FF8000000000000ull,
                       0xFFF8000000000000ull, 0x7FF0000000000001ull, 0xFFFFFFFFFFFFFFFFull})
        v.push_back(x);
    return v;
}

std::vector<std::string> edge_texts(void)
{
    // clang-format off
    static const char *const known[] = {
    "", "   ", " 12", "\t12", "12 ", "\n12", "+5", "- 5", "-0", "00012", "1.", ".5", "-.5",
    ".", "1,5", "1e", "1e+", "1E5", "1.5E+3", "1e5.5", "$10", "0x10", "Nan", "Inf",
    " 3.33330000000000E+002", "-7.77000000000000E+002", "619198.79704623", "1e-400",
    "-1e-400", "2.5e-324", "-1e-9862", "1e-4931", "1e4932", "1e-4950", "1e308", "1.8e308",
    "1.7976931348623157e308", "1.7976931348623158e308", "2.2250738585072011e-308",
    "2.4703282292062327e-324", "2.4703282292062328e-324", "4.9406564584124654e-324",
    "                   Nan", "                  +Inf", "                  -Inf",
    "18446744073709551615", "18446744073709551616", "0.000000000000000000000000001e27",
};
    // clang-format on

    std::vector<std::string> v(std::begin(known), std::end(known));
    for (size_t len : {254, 255, 256, 257})
        for (char fill : {'1', '0', ' '})
            v.push_back(std::string(len - 1, fill) + "7");
    for (const std::string &t : half_texts())
        v.push_back(t);
    return v;
}

}   // namespace draw
