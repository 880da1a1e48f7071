/*
 * Shortest decimals by the free-format method of Steele and White as
 * Burger and Dybvig give it: the value and the halves of the gaps to its
 * neighbours as exact ratios of big integers, digits taken off one at a
 * time until the digits so far, or the next one rounded, lie within the
 * gaps.  Where the significand is even, a decimal right on a gap's half
 * reads back as the value (ties to even), and is taken; where both the
 * last digit and the next one up would do, the nearer is taken, and of
 * two as near, the even one, as Python's repr() does.  The big integers
 * have at most 1140 bits (the least subnormal scaled by 10^324).
 */
#include "lab/shortest.h"

namespace lab {

namespace {

struct Big {
    uint32_t w[40]; /* little end first */
    int n;

    void set(uint64_t v)
    {
        w[0] = (uint32_t)v;
        w[1] = (uint32_t)(v >> 32);
        n = w[1] ? 2 : w[0] ? 1 : 0;
    }
    void shift_left(int bits)
    {
        if (!n)
            return;
        int words = bits / 32, b = bits % 32;
        uint32_t carry = 0;
        if (b) {
            for (int i = 0; i < n; i++) {
                uint32_t x = w[i];
                w[i] = x << b | carry;
                carry = x >> (32 - b);
            }
            if (carry)
                w[n++] = carry;
        }
        if (words) {
            for (int i = n - 1; i >= 0; i--)
                w[i + words] = w[i];
            for (int i = 0; i < words; i++)
                w[i] = 0;
            n += words;
        }
    }
    void multiply(uint32_t m)
    {
        uint32_t carry = 0;
        for (int i = 0; i < n; i++) {
            uint64_t p = (uint64_t)w[i] * m + carry;
            w[i] = (uint32_t)p;
            carry = (uint32_t)(p >> 32);
        }
        if (carry)
            w[n++] = carry;
    }
    void multiply_pow10(int k)
    {
        for (; k >= 9; k -= 9)
            multiply(1000000000u);
        static const uint32_t P[9] = {1,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};
        if (k)
            multiply(P[k]);
    }
    void add(const Big &b)
    {
        uint32_t carry = 0;
        int m = n > b.n ? n : b.n;
        for (int i = 0; i < m; i++) {
            uint64_t s = (uint64_t)(i < n ? w[i] : 0) + (i < b.n ? b.w[i] : 0) + carry;
            w[i] = (uint32_t)s;
            carry = (uint32_t)(s >> 32);
        }
        n = m;
        if (carry)
            w[n++] = carry;
    }
    /* this -= b, for b <= this */
    void subtract(const Big &b)
    {
        uint32_t borrow = 0;
        for (int i = 0; i < n; i++) {
            uint64_t d = (uint64_t)w[i] - (i < b.n ? b.w[i] : 0) - borrow;
            w[i] = (uint32_t)d;
            borrow = (uint32_t)(d >> 63);
        }
        while (n && !w[n - 1])
            n--;
    }
};

int compare(const Big &a, const Big &b)
{
    if (a.n != b.n)
        return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; i--)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

/* compare(a + b, c) */
int compare_sum(const Big &a, const Big &b, const Big &c)
{
    Big s = a;
    s.add(b);
    return compare(s, c);
}

}   // namespace

int shortest_digits(uint64_t f, int e, int precision, bool lower_closer, char digits[20],
                    int &point)
{
    bool even = (f & 1) == 0;
    Big r, s, mp, mm;
    if (e >= 0) {
        r.set(f);
        r.shift_left(e + 1 + lower_closer);
        s.set(2u << lower_closer);
        mp.set(1);
        mp.shift_left(e + lower_closer);
        mm.set(1);
        mm.shift_left(e);
    } else {
        r.set(f << (1 + lower_closer));
        s.set(1);
        s.shift_left(1 + lower_closer - e);
        mp.set(1u << lower_closer);
        mm.set(1);
    }
    /* k: floor(log10(2^L)) + 1 for the value's binary magnitude L, which
       the true k equals or exceeds by one or two. */
    int bits = 64 - __builtin_clzll(f);
    int l = e + bits - 1;
    int k = ((l * 78913) >> 18) + 1;
    if (k >= 0)
        s.multiply_pow10(k);
    else {
        r.multiply_pow10(-k);
        mp.multiply_pow10(-k);
        mm.multiply_pow10(-k);
    }
    while (compare_sum(r, mp, s) >= (even ? 0 : 1)) {
        s.multiply(10);
        k++;
    }
    point = k;
    int n = 0;
    (void)precision;
    for (;;) {
        r.multiply(10);
        mp.multiply(10);
        mm.multiply(10);
        int d = 0;
        while (compare(r, s) >= 0) {
            r.subtract(s);
            d++;
        }
        int lo = compare(r, mm), hi = compare_sum(r, mp, s);
        bool low = even ? lo <= 0 : lo < 0;
        bool high = even ? hi >= 0 : hi > 0;
        if (!low && !high) {
            digits[n++] = (char)('0' + d);
            continue;
        }
        if (low && high) { /* the nearer of d and d + 1; on a tie, the even one */
            Big twice = r;
            twice.shift_left(1);
            int c = compare(twice, s);
            high = c > 0 || (c == 0 && (d & 1));
        }
        digits[n++] = (char)('0' + d + high);
        break;
    }
    digits[n] = 0;
    return n;
}

namespace {

/* Python's repr() of 0.D x 10^point, D the n digits. */
void put_decimal(Out &o, bool negative, const char *d, int n, int point)
{
    if (negative)
        o.put('-');
    int x = point - 1; /* the exponent of the first digit */
    if (x < -4 || x >= 16) {
        o.put(d[0]);
        if (n > 1) {
            o.put('.');
            o.put(d + 1, (size_t)(n - 1));
        }
        o.put(x < 0 ? "e-" : "e+");
        int a = x < 0 ? -x : x;
        if (a < 10)
            o.put('0');
        o.put_uint((uint64_t)a);
    } else if (x >= 0) {
        for (int i = 0; i <= x; i++)
            o.put(i < n ? d[i] : '0');
        o.put('.');
        if (n > x + 1)
            o.put(d + x + 1, (size_t)(n - x - 1));
        else
            o.put('0');
    } else {
        o.put("0.");
        for (int i = 0; i < -x - 1; i++)
            o.put('0');
        o.put(d, (size_t)n);
    }
}

void put_binary(Out &o, bool negative, uint64_t frac, int ef, int mant_bits, int bias,
                int emax_field)
{
    if (ef == emax_field) {
        o.put(frac ? "\"NaN\"" : negative ? "\"-Infinity\"" : "\"Infinity\"");
        return;
    }
    if (ef == 0 && frac == 0) {
        o.put(negative ? "-0.0" : "0.0");
        return;
    }
    uint64_t f = ef ? frac | (1ull << mant_bits) : frac;
    int e = (ef ? ef : 1) - bias - mant_bits;
    bool lower_closer = ef > 1 && frac == 0;
    char d[20];
    int point;
    int n = shortest_digits(f, e, mant_bits + 1, lower_closer, d, point);
    put_decimal(o, negative, d, n, point);
}

}   // namespace

void put_double(Out &o, uint64_t b)
{
    put_binary(o, b >> 63, b & 0xFFFFFFFFFFFFFull, (int)(b >> 52) & 0x7FF, 52, 1023, 0x7FF);
}

void put_single(Out &o, uint32_t b)
{
    put_binary(o, b >> 31, b & 0x7FFFFFu, (int)(b >> 23) & 0xFF, 23, 127, 0xFF);
}

}   // namespace lab
