/*
 * Bounded text output for the lab: the reasons of refused settings, the
 * log's JSON lines, the status text.  An Out writes into a caller's
 * buffer, always leaves room for the final zero, and remembers when
 * something did not fit.  Freestanding: no library function, no floating
 * point (doubles are written from their bits by lab/shortest.h).
 */
#ifndef FANTOMIO_LAB_TEXT_H
#define FANTOMIO_LAB_TEXT_H

#include <stddef.h>
#include <stdint.h>

namespace lab {

inline size_t length_of(const char *s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

inline bool same(const char *a, size_t n, const char *b)
{
    size_t i = 0;
    for (; i < n; i++)
        if (a[i] != b[i] || !b[i])
            return false;
    return b[i] == 0;
}

struct Out {
    char *p, *end; /* end: the byte kept for the zero */
    bool cut;

    Out(char *buf, size_t size) : p(buf), end(buf + (size ? size - 1 : 0)), cut(size == 0) {}
    size_t size_from(const char *start) const { return (size_t)(p - start); }
    void close() { *p = 0; }

    void put(char c)
    {
        if (p < end)
            *p++ = c;
        else
            cut = true;
    }
    void put(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            put(s[i]);
    }
    void put(const char *s)
    {
        while (*s)
            put(*s++);
    }
    void put_uint(uint64_t v)
    {
        char d[20];
        int n = 0;
        do {
            d[n++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            put(d[--n]);
    }
    void put_int(int64_t v)
    {
        if (v < 0) {
            put('-');
            put_uint(0 - (uint64_t)v);
        } else {
            put_uint((uint64_t)v);
        }
    }
    /* digits hexadecimal digits, upper case. */
    void put_hex(uint64_t v, int digits)
    {
        for (int i = digits - 1; i >= 0; i--)
            put("0123456789ABCDEF"[(v >> (4 * i)) & 15]);
    }
    /* A JSON string of n bytes, each byte one character (Latin-1), so that
       a reader gets the bytes back exactly. */
    void put_json(const char *s, size_t n)
    {
        put('"');
        for (size_t i = 0; i < n; i++) {
            uint8_t c = (uint8_t)s[i];
            if (c == '"' || c == '\\') {
                put('\\');
                put((char)c);
            } else if (c >= 0x20 && c < 0x7F) {
                put((char)c);
            } else {
                put("\\u00");
                put_hex(c, 2);
            }
        }
        put('"');
    }
    void put_json(const char *s) { put_json(s, length_of(s)); }
    /* "key": */
    void key(const char *k)
    {
        put('"');
        put(k);
        put("\":");
    }
};

}   // namespace lab

#endif
