/*
 * The probe's arguments: numbers read whole (an integer, a double or a
 * single as C writes one, or its bits), each refused with a message that
 * names it.
 */
#ifndef FANTOMIO_PROBE_ARGS_H
#define FANTOMIO_PROBE_ARGS_H

#include <stdint.h>

#include <string>

/* One argument as a call passes it. */
struct Arg {
    uint32_t w[2];       /* the value's words: an integer, a pointer, single or double bits */
    bool null;           /* texts and psad's pointer: a null pointer */
    uint32_t pointee[2]; /* psad: the double pointed to, as words */
};

/* Reads s as an argument of kind (shapes.h) into a; who names it in a
   message ("stdea: N"), and one that does not read ends the probe with
   exit status 2. */
void parse_arg(const char *who, char kind, const char *s, Arg *a);

/* The same without ending anything: false, with why the end of a
   sentence that begins with s ("is not a double (as C writes one, ...)"). */
bool read_arg(char kind, const char *s, Arg *a, std::string *why);

/* Whether argv[*i] is an option of cmd, "--name=value" or "--name value":
   then its name and value, *i past them.  An option without its value ends
   the probe with exit status 2. */
bool option_at(const char *cmd, int argc, const char *const *argv, int *i, std::string *name,
               const char **value);

/* A whole number option of watch, lo to hi, in decimal; unit follows the
   range in a message (" ms"). */
long count_arg(const char *who, const char *s, long lo, long hi, const char *unit);

#endif
