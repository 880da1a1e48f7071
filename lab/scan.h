/*
 * Texts read a word at a time, for the lab's look at each call's texts:
 * the host's arguments and the DLL's own results.
 */
#ifndef FANTOMIO_LAB_SCAN_H
#define FANTOMIO_LAB_SCAN_H

#include <stdint.h>

#include "lab/platform.h"

namespace lab {

/* Whether a word holds a zero byte: the high bit of its first zero byte
   (the lowest) is set, and maybe those of bytes after it, never one before. */
inline uint32_t zero_bytes(uint32_t w) { return (w - 0x01010101u) & ~w & 0x80808080u; }

/*
 * The length of the text at s, at most max, looked at a word at a time:
 * a byte before its first aligned word, then aligned words, each of which
 * lies within one page, so that no read reaches a page the text does not;
 * each byte is read once, so that a text another thread rewrites
 * meanwhile is not read past its word.  pages: each new page is looked at
 * (os::readable) before it is read, and the length stops where one cannot
 * be; false when the text has no zero within max bytes.
 */
inline bool text_length(const char *s, int max, bool pages, int &n)
{
    n = 0;
    for (; n < max && ((uintptr_t)(s + n) & 3); n++)
        if (!s[n])
            return true;
    for (; n < max; n += 4) {
        if (pages && !((uintptr_t)(s + n) & 4095) && !os::readable(s + n))
            return false;
        uint32_t w;
        __builtin_memcpy(&w, s + n, 4);
        if (uint32_t z = zero_bytes(w)) {
            n += __builtin_ctz(z) >> 3;
            return n < max || (n = max, false);
        }
    }
    n = max;
    return false;
}

/*
 * A text's length as text_length() gives it, and its first bytes, up to
 * its zero and at most HEAD_BYTES, into head (a word at a time: the bytes
 * that follow the zero in its word too).  When those lie in the page of s
 * they are read as whole words, which cannot fault, up to the first that
 * holds the zero: a short text costs a load and a store a word.  A text
 * that crosses a page there, or is longer, is measured by text_length().
 */
inline constexpr int HEAD_BYTES = 24;
__attribute__((always_inline)) inline bool text_head(const char *s, int max, bool pages, char *head,
                                                     int &n)
{
    if (__builtin_expect(((uintptr_t)s & 4095) <= 4096 - HEAD_BYTES, 1)) {
#pragma GCC unroll 8
        for (int k = 0; k < HEAD_BYTES / 4; k++) {
            uint32_t w;
            __builtin_memcpy(&w, s + 4 * k, 4);
            __builtin_memcpy(head + 4 * k, &w, 4);
            if (uint32_t z = zero_bytes(w)) {
                n = 4 * k + (__builtin_ctz(z) >> 3);
                return true;
            }
        }
        int rest;
        bool ended = text_length(s + HEAD_BYTES, max - HEAD_BYTES, pages, rest);
        n = HEAD_BYTES + rest;
        return ended;
    }
    bool ended = text_length(s, max, pages, n);
    for (int i = 0; i < n && i < HEAD_BYTES; i++)
        head[i] = s[i];
    return ended;
}

/* A text's head, as text_head() read it, copied a word at a time. */
__attribute__((always_inline)) inline void copy_head(char *dst, const char *src)
{
#pragma GCC unroll 8
    for (int k = 0; k < HEAD_BYTES / 4; k++) {
        uint32_t w;
        __builtin_memcpy(&w, src + 4 * k, 4);
        __builtin_memcpy(dst + 4 * k, &w, 4);
    }
}

/* The first n bytes of a text, four at a time. */
inline void copy_text(char *dst, const char *src, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        __builtin_memcpy(dst + i, src + i, 4);
    for (; i < n; i++)
        dst[i] = src[i];
}

}   // namespace lab

#endif
