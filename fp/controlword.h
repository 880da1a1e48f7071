/*
 * The host's x87 control word: how the library reads it, and the one
 * setting of it under which the x87's own rounding of a value is the
 * library's rule.
 *
 * The word belongs to the host.  FpuScope reads it to change what its work
 * needs and puts it back; the entry points read it to decide whether an
 * FLD and FISTP, or an FST to a single, may round an argument or a result
 * in place of integer instructions.
 */
#ifndef FANTOMIO_FP_CONTROLWORD_H
#define FANTOMIO_FP_CONTROLWORD_H

#include <stdint.h>

/*
 * The control word: FNSTCW stores it in m, and a 16-bit load of that store
 * reads it back (a wider load would wait for the store).  The ordered read
 * stays in its place among the other x87 control instructions, as a
 * scope's must; the plain one may move, or serve for two reads, where
 * nothing between them changes the word (an entry point's arguments).
 */
static inline uint32_t x87_control_word_ordered(uint16_t &m)
{
    uint32_t cw;
    __asm__ volatile("fnstcw %1\n\tmovzwl %1, %0" : "=r"(cw), "=m"(m));
    return cw;
}
static inline uint32_t x87_control_word(uint16_t &m)
{
    uint32_t cw;
    __asm__("fnstcw %1\n\tmovzwl %1, %0" : "=r"(cw), "=m"(m));
    return cw;
}

/*
 * Rounding to nearest, ties to even (RC, bits 10 and 11, clear), with the
 * inexact exception masked (PM, bit 5, set): under such a word the x87
 * rounds a value to an integer or to a narrower format as the library's
 * integer rules do, and raises nothing that the host sees for an operand
 * the caller has checked.  The precision control plays no part in either.
 */
static inline bool x87_rounds_as_the_rule(uint32_t cw) { return (cw & 0x0C20) == 0x0020; }

/* Rounding to nearest with each exception of `masks` masked (the flag and
   mask bits of fp/fpuscope.h): the word under which an x87 step that can
   raise only those, of which the inexact exception at least, rounds as
   the library's rules do and raises nothing that the host sees. */
static inline bool x87_rounds_masking(uint32_t cw, uint32_t masks)
{
    return (cw & (0x0C00 | masks)) == masks;
}
/* Whether the host masks each exception of `masks`: a step that cannot
   round, an exact load, needs no more. */
static inline bool x87_masks(uint32_t cw, uint32_t masks) { return (cw & masks) == masks; }

#endif
