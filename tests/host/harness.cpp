#include "tests/host/harness.h"

#include <stdlib.h>

int g_passed, g_failed;
const char *g_context = "";

HMODULE load_fantomio(void)
{
    const char *path = getenv("FANTOMIO_DLL");
    HMODULE h = LoadLibraryA(path ? path : "FANTOMIO.dll");
    CHECK(h != NULL, "LoadLibrary(%s) failed: %lu", path ? path : "FANTOMIO.dll", GetLastError());
    if (!h) {
        report("load");
        exit(1);
    }
    return h;
}

void *entry(HMODULE dll, const char *name)
{
    void *p = (void *)GetProcAddress(dll, name);
    CHECK(p != NULL, "export %s missing", name);
    return p;
}

void extended_of_double(uint64_t d, uint8_t out[10])
{
    uint16_t sign = (uint16_t)((d >> 48) & 0x8000);
    uint64_t frac = d & 0xFFFFFFFFFFFFFull;
    int ef = (int)((d >> 52) & 0x7FF);
    uint64_t m;
    uint16_t se;
    if (ef == 0x7FF) {
        m = (1ull << 63) | (frac << 11);
        se = sign | 0x7FFF;
    } else if (ef == 0 && frac == 0) {
        m = 0;
        se = sign;
    } else if (ef == 0) {
        int e = -1022; /* value = frac * 2^-1074 = 0.frac * 2^-1022 */
        m = frac << 11;
        while (!(m >> 63)) {
            m <<= 1;
            --e;
        }
        se = sign | (uint16_t)(e + 16383);
    } else {
        m = (1ull << 63) | (frac << 11);
        se = sign | (uint16_t)(ef - 1023 + 16383);
    }
    memcpy(out, &m, 8);
    memcpy(out + 8, &se, 2);
}

bool double_of_x87(const uint8_t v[10], uint64_t *d)
{
    uint64_t m;
    uint16_t se;
    memcpy(&m, v, 8);
    memcpy(&se, v + 8, 2);
    uint64_t sign = (uint64_t)(se & 0x8000) << 48;
    int e = se & 0x7FFF;
    if (e == 0 && m == 0) {
        *d = sign;
        return true;
    }
    if (!(m >> 63))
        return false; /* denormal or unnormal extended: no double widens to it */
    if (e == 0x7FFF) {
        if (m & 0x7FF)
            return false;
        *d = sign | 0x7FF0000000000000ull | ((m << 1) >> 12);
        return true;
    }
    int de = e - 16383 + 1023;
    if (de >= 0x7FF)
        return false;
    if (de >= 1) {
        if (m & 0x7FF)
            return false;
        *d = sign | ((uint64_t)de << 52) | ((m << 1) >> 12);
        return true;
    }
    /* a double denormal: m / 2^63 * 2^(e - 16383) = f * 2^-1074 */
    int sh = 11 + (1 - de); /* bits of m below the denormal's last */
    if (sh >= 64 || (m & ((1ull << sh) - 1)))
        return false;
    *d = sign | (m >> sh);
    return true;
}

/* x converted by SSE arithmetic under the MXCSR 0x1F80, the thread's own
   restored after it.  The empty statements hold the conversion between
   the two loads.  Values are copied in and out, never through the x87
   (which would quiet a signalling NaN and raise a flag). */
#define SSE __attribute__((target("sse2,fpmath=sse")))
template <class To, class From> SSE static inline To converted(From x)
{
    uint32_t mx = get_mxcsr();
    set_mxcsr(0x1F80);
    __asm__ volatile("" : "+x"(x));
    To y = (To)x;
    __asm__ volatile("" : "+x"(y));
    set_mxcsr(mx);
    return y;
}

SSE uint32_t nearest_single(uint64_t d)
{
    double x;
    memcpy(&x, &d, 8);
    return fbits(converted<float>(x));
}

SSE uint64_t widened_single(uint32_t f)
{
    float x;
    memcpy(&x, &f, 4);
    return dbits(converted<double>(x));
}
#undef SSE

const char *x87_text(const uint8_t v[10], char *buf, size_t n)
{
    uint64_t m;
    uint16_t se;
    memcpy(&m, v, 8);
    memcpy(&se, v + 8, 2);
    snprintf(buf, n, "%04X:%016llX", se, (unsigned long long)m);
    return buf;
}

std::string quoted(const char *s)
{
    if (!s)
        return "NULL";
    size_t len = strlen(s), shown = len > 100 ? 40 : len;
    std::string q = "\"";
    for (size_t i = 0; i < shown; ++i) {
        unsigned char c = (unsigned char)s[i];
        char x[8];
        snprintf(x, sizeof x, c < 32 || c > 126 ? "\\x%02X" : "%c", c);
        q += x;
    }
    q += len > shown ? "...\"" : "\"";
    if (len > shown)
        q += " (" + std::to_string(len) + " chars)";
    return q;
}

/* Days from 30 December 1899 in the proleptic Gregorian calendar, by the
   days-from-civil count of eras of 400 years. */
int32_t days_since_1899_12_30(int y, int m, int d)
{
    auto civil = [](int y, int m, int d) -> int32_t {
        y -= m <= 2;
        int era = (y >= 0 ? y : y - 399) / 400;
        int yoe = y - era * 400;
        int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return civil(y, m, d) - civil(1899, 12, 30);
}

int report(const char *group)
{
    printf("%s: %d passed, %d failed\n", group, g_passed, g_failed);
    return g_failed ? 1 : 0;
}
