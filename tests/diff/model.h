/*
 * Reference model of the number texts, for the differential tests.
 *
 * It restates the device's two procedures step by step, with the x87
 * extended arithmetic carried out by MPFR (64-bit significands, the 80-bit
 * format's exponent range and subnormals, every operation rounded to
 * nearest, ties to even).  It shares no code with numtext/ and never uses
 * the host's own extended type, so that the two can be held against each
 * other.
 */
#ifndef FANTOMIO_TESTS_DIFF_MODEL_H
#define FANTOMIO_TESTS_DIFF_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace model {

/* The number text of the double with bits x: 22 characters, or 23 for a
   sixteen-digit text. */
std::string number_text(uint64_t x);

/* What a text reads as.  defined is false for the texts whose result the
   device leaves open: a value beyond the range of a double, or an exponent
   of more than 9862 in magnitude.  bits is then meaningless. */
struct Reading {
    uint64_t bits;
    bool defined;
};

/* The len characters at ch read as a number. */
Reading read_text(const char *ch, size_t len);

/* A host's zero-terminated argument read as a number: a null pointer is the
   empty text, and a text of 256 characters or more reads as 0.0. */
Reading read_host_text(const char *z);

/* The extended constants of the conversions, as the model holds them, in
   the 80-bit format's fields. */
enum class Constant { BIAS, TENTH, ONE_MINUS_BIAS, TENTH_MINUS_BIAS };
struct Encoding {
    unsigned exponent_field; /* biased by 16383 */
    uint64_t significand;    /* leading bit explicit */
};
Encoding encoding_of(Constant c);

}   // namespace model

#endif
