/*
 * Texts read a word at a time, for the lab's look at each call's texts:
 * the host's arguments and the DLL's own results.
 */
#ifndef FANTOMIO_LAB_SCAN_H
#define FANTOMIO_LAB_SCAN_H

#include <stdint.h>

#include "lab/platform.h"

namespace lab {

/*
 * The length of the text at s, at most max, looked at a word at a time:
 * a byte before its first aligned word, then aligned words, each of which
 * lies within one page, so that no read reaches a page the text does not.
 * pages: each new page is looked at (os::readable) before it is read, and
 * the length stops where one cannot be; false when the text has no zero
 * within max bytes.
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
        uint32_t w = *(const uint32_t *)(const void *)(s + n);
        if ((w - 0x01010101u) & ~w & 0x80808080u) {
            while (s[n])
                n++;
            return n <= max || (n = max, false);
        }
    }
    n = max;
    return false;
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
