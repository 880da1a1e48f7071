#include "probe/panel_values.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <charconv>

namespace {

template <class T> std::string shortest(T x)
{
    if (x != x)
        return "NaN";
    if (x == (T)1 / (T)0)
        return "Infinity";
    if (x == (T)-1 / (T)0)
        return "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

std::string hex(uint64_t v, int digits)
{
    char buf[20];
    snprintf(buf, sizeof buf, "%0*llX", digits, (unsigned long long)v);
    return buf;
}

template <class T> json real_json(T x, uint64_t bits, int digits)
{
    json j = {{"text", shortest(x)}, {"bits", hex(bits, digits)}};
    j["value"] = x == x && x - x == 0 ? json(x) : json(nullptr);
    return j;
}

}   // namespace

std::string double_text(uint64_t bits)
{
    double d;
    memcpy(&d, &bits, 8);
    return shortest(d);
}

std::string single_text(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return shortest(f);
}

json double_json(uint64_t bits)
{
    double d;
    memcpy(&d, &bits, 8);
    return real_json(d, bits, 16);
}

json single_json(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return real_json(f, bits, 8);
}

json int_json(int32_t v) { return {{"value", v}, {"text", std::to_string(v)}}; }

bool clock_input(const char *kind, int channel)
{
    return (!strcmp(kind, "ea") && channel < 2) || (!strcmp(kind, "ead") && channel < 3);
}

int64_t epoch_ms()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t t = (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime; /* 100 ns from 1601 */
    return (int64_t)(t / 10000) - 11644473600000LL;
}
