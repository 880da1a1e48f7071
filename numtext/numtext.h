/*
 * Number texts: the fixed 22-character exponent form in which the text
 * entry points write numbers (" 3.33330000000000E+002"), and the reading
 * of texts as numbers.  Both follow the device's own procedure, computed in
 * x87 extended precision; they read no locale and no host setting, and
 * give the same results whatever the host left on the x87 stack.
 */
#ifndef FANTOMIO_NUMTEXT_NUMTEXT_H
#define FANTOMIO_NUMTEXT_NUMTEXT_H

#include <stddef.h>
#include <stdint.h>

#include "fp/ieee.h"

enum { CHAINE_MAX = 24 }; /* longest number text (23) and its terminator */

/* Writes the number text of the double x into out, terminated; returns its
   length (22, or 23 for a sixteen-digit text). */
size_t CHAINEDENOMBRE(f64 x, char out[CHAINE_MAX]);

/* The double that the len characters at ch denote, or 0.0 when they are
   not a number in the accepted form. */
f64 NOMBREDECHAINE(const char *ch, size_t len);

/* A host's zero-terminated argument read as a number: a null pointer reads
   as the empty text, and no byte past the 256th is read (a longer text
   reads as 0.0 anyway). */
f64 NOMBREDUTEXTE(const char *z);

/* A host's argument read for its channel alone (the rule of the
   real-indexed entry points: to nearest, ties to even, the low 32 bits):
   its number as NOMBREDUTEXTE reads it, or a whole number of the same
   channel where the text's digits decide it. */
f64 channel_number_of_text(const char *z);

/* The same, for a caller inside x87_run(), which has made the whole x87
   stack free already: they skip its check. */
size_t CHAINEDENOMBRE_X87(f64 x, char out[CHAINE_MAX]);
f64 NOMBREDUTEXTE_X87(const char *z);
f64 channel_number_of_text_x87(const char *z);

#endif
