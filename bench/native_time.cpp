/*
 * native_time [calls]: the number texts of the native core (the portable
 * core as libfantomio.so and the 64-bit DLL build it) timed against the
 * C++ library's to_chars and from_chars of the same machine, on the
 * benchmark's classes of inputs: ns per call, the fastest of several
 * runs, and the ratio.  For the 64-bit build, whose library conversions
 * are several times faster than the 32-bit ones.
 */
#include <charconv>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "numtext/numtext.h"
#include "bench/inputs.h"

static volatile uint64_t sink;

static uint64_t bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

static double now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

/* The fastest of 15 runs of n calls, ns per call. */
template <class F> static double timed(long n, F f)
{
    double best = 1e30;
    for (int r = 0; r < 15; r++) {
        double t0 = now_ns();
        for (long i = 0; i < n; i++)
            f((int)(i & (NIN - 1)));
        double t = (now_ns() - t0) / (double)n;
        best = t < best ? t : best;
    }
    return best;
}

static char texts[NIN][TEXT_ROOM];
static size_t lens[NIN];
static double xs[NIN];

static void point_first(char *out, int n, bool exponent)
{
    char *p = out;
    for (int i = 0; i < n; i++) {
        *p++ = (char)(i == 0 ? '1' + next_random() % 9 : '0' + next_random() % 10);
        if (i == 0)
            *p++ = '.';
    }
    if (exponent)
        p += sprintf(p, "E%+d", (int)(next_random() % 199) - 99);
    *p = 0;
}

static double worst = 0;
static void report(const char *what, double ours, double peer, double limit)
{
    double r = ours / peer;
    worst = r / limit > worst ? r / limit : worst;
    printf("%-44s %7.1f %7.1f  %5.2f  <= %.2f %s\n", what, ours, peer, r, limit,
           r <= limit ? "met" : "MISSED");
}

static void readers(const char *what, long n)
{
    for (int i = 0; i < NIN; i++)
        lens[i] = strlen(texts[i]);
    double ours = timed(n, [](int k) { sink = NOMBREDECHAINE(texts[k], lens[k]); });
    double peer = timed(n, [](int k) {
        const char *t = texts[k] + strspn(texts[k], " ");
        double d = 0;
        std::from_chars(t, texts[k] + lens[k], d);
        sink = bits(d);
    });
    report(what, ours, peer, 0.9);
}

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 20000;
    printf("%-44s %7s %7s  %5s\n", "native core, ns per call", "ours", "peer", "ratio");
    static const int SPANS[] = {20, 100, 308};
    char out[64], what[64];
    for (int span : SPANS) {
        random_doubles(xs, span);
        double ours = timed(n, [&](int k) { sink = CHAINEDENOMBRE(bits(xs[k]), out); });
        double peer = timed(n, [&](int k) {
            sink = (uintptr_t)std::to_chars(out, out + 64, xs[k], std::chars_format::scientific, 14)
                       .ptr;
        });
        snprintf(what, sizeof what, "CHAINEDENOMBRE, exponents within %d", span);
        report(what, ours, peer, span == 20 ? 0.75 : 0.9);
        for (int i = 0; i < NIN; i++)
            CHAINEDENOMBRE(bits(xs[i]), texts[i]);
        snprintf(what, sizeof what, "NOMBREDECHAINE, number texts within %d", span);
        readers(what, n);
    }
    static const int LENGTHS[] = {1, 2, 4, 8, 12, 15, 17, 19, 20, 25, 32, 64, 128, 250};
    for (int form = 0; form < 3; form++)
        for (int len : LENGTHS) {
            for (int i = 0; i < NIN; i++)
                form == 1 ? digit_text(texts[i], len) : point_first(texts[i], len, form == 2);
            snprintf(what, sizeof what, "NOMBREDECHAINE, %d digits, %s", len,
                     form == 0   ? "point first"
                     : form == 1 ? "point anywhere"
                                 : "exponent");
            readers(what, n);
        }
    printf("worst ratio against its target: %.2f\n", worst);
    return 0;
}
