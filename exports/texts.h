/*
 * The work of the text entry points, for the DLL and for libfantomio.so:
 * each text argument read as a number (the first before the second), the
 * real-indexed operation, and a value written as number text into the
 * entry point's own buffer.  The whole call runs inside one x87_run(), so
 * that the host's x87 stack is looked at once.  An argument that the
 * operation rounds to a whole number (a channel, a relay's state) is read
 * for that alone (channel_number_of_text()); sadouble's value is read in
 * full.
 */
#ifndef FANTOMIO_EXPORTS_TEXTS_H
#define FANTOMIO_EXPORTS_TEXTS_H

#include "numtext/numtext.h"
#include "exports/ops.h"
#include "fp/x87stack.h"

namespace texts {

struct Call {
    const char *x, *y;
    char *buf;
};

template <auto O> void value_job(void *arg)
{
    Call *c = (Call *)arg;
    f64 slot;
    CHAINEDENOMBRE_X87(f64_of_double(O(channel_number_of_text_x87(c->x), slot)), c->buf);
}

/* Whether O's second argument is a relay's state, rounded as a channel,
   or a value written as it is. */
template <auto O> constexpr bool second_is_whole = O == op::sbdouble;

template <auto O> void values_job(void *arg)
{
    Call *c = (Call *)arg;
    f64 a = channel_number_of_text_x87(c->x);
    f64 b = second_is_whole<O> ? channel_number_of_text_x87(c->y) : NOMBREDUTEXTE_X87(c->y);
    CHAINEDENOMBRE_X87(f64_of_double(O(a, b)), c->buf);
}

/* A value of one text argument, as number text in buf. */
template <auto O> inline const char *value_of_text(const char *x, char *buf)
{
    Call c = {x, nullptr, buf};
    x87_run(value_job<O>, &c);
    return buf;
}

/* A write of two text arguments, its value as number text in buf. */
template <auto O> inline const char *value_of_texts(const char *x, const char *y, char *buf)
{
    Call c = {x, y, buf};
    x87_run(values_job<O>, &c);
    return buf;
}

/* A name, of a channel read from text. */
template <auto O> inline const char *name_of_text(const char *x)
{
    return O(channel_number_of_text(x));
}

}   // namespace texts

#endif
