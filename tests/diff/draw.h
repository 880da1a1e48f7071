/*
 * The draws of the differential tests: random doubles and texts, weighted
 * to the cases that are hard for the number texts, and the edge cases
 * tried before them.  diff_test holds numtext/ against the model on them;
 * fantomio-corpus writes them down with the model's answers
 * (tests/diff/corpus.h).  A seed and a stream give the same draws on
 * every machine.
 */
#ifndef FANTOMIO_TESTS_DIFF_DRAW_H
#define FANTOMIO_TESTS_DIFF_DRAW_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace draw {

std::string format(const char *f, ...) __attribute__((format(printf, 1, 2)));

/* Draws of random numbers, for the doubles and for the texts. */
class Draw {
  public:
    Draw(uint64_t seed, uint64_t stream)
    {
        std::seed_seq s{seed, seed >> 32, stream};
        rng_.seed(s);
    }

    uint64_t bits() { return rng_(); }
    /* 0 .. n-1 */
    uint64_t below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool one_in(uint64_t n) { return below(n) == 0; }
    char digit() { return (char)('0' + below(10)); }
    char nonzero_digit() { return (char)('1' + below(9)); }

    std::string digits(int n)
    {
        std::string s;
        for (int i = 0; i < n; i++)
            s += digit();
        return s;
    }

  private:
    std::mt19937_64 rng_;
};

/* Doubles over every binade and the subnormals, with weight on the values
   whose texts are hard: just below powers of ten and below runs of nines,
   around halves and the rounding thresholds of the 15th digit, and whole
   numbers. */
uint64_t random_double(Draw &r);

/* Number texts, texts of other forms, texts spoilt in one place, long
   texts, wide exponents and scraps of the characters numbers are made of. */
std::string random_text(Draw &r);

/* A text of one of the classes hosts send, as the benchmark sweeps them:
   1 to 32, 64, 128 or 250 digits with the point after the first, after
   any of them or nowhere, or with an exponent; the number text of a
   double of any decimal exponent from -324 to 308; texts of subnormal
   values, of values near the largest double or beyond the range; the
   device's texts of NaN and the infinities, signed texts, and texts at
   and near halves (half_text()). */
std::string class_text(Draw &r);

/* A text at or near a half between two whole numbers, as channels and
   relay states are given: the half itself, or runs of zeros after a 5 and
   of nines after a 4 that end at any place, whole parts of 0 to 20 digits
   (small ones often), the point moved by an exponent, signs and blanks. */
std::string half_text(Draw &r);

/* Halves and the texts beside them at every length of whole part up to 20
   digits and every place of the run's end up to 20: the bounds of the
   channels read from the digits. */
std::vector<std::string> half_texts(void);

/* The doubles whose texts are known, two units on either side of each and
   both signs; then the infinities and NaNs. */
std::vector<uint64_t> edge_doubles(void);

/* The texts read as numbers in the device's edge cases; then texts of 254
   to 257 characters, and half_texts(). */
std::vector<std::string> edge_texts(void);

}   // namespace draw

#endif
