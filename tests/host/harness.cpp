#include "harness.h"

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
        m = (1ull << 63) | (frac << 11) | (frac ? 1ull << 62 : 0);
        se = sign | 0x7FFF;
    } else if (ef == 0 && frac == 0) {
        m = 0;
        se = sign;
    } else if (ef == 0) {
        int e = -1022;   /* value = frac * 2^-1074 = 0.frac * 2^-1022 */
        m = frac << 11;
        while (!(m >> 63)) { m <<= 1; --e; }
        se = sign | (uint16_t)(e + 16383);
    } else {
        m = (1ull << 63) | (frac << 11);
        se = sign | (uint16_t)(ef - 1023 + 16383);
    }
    memcpy(out, &m, 8);
    memcpy(out + 8, &se, 2);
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
