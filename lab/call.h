/*
 * The work of one call, before it and after it, for the gates
 * (lab/gate_win32.cpp, lab/gate_native.cpp).  Written once, inline, on
 * the call's row: each gate expands it for each row of the export table,
 * so that the row's kinds and layout are constants and what they rule out
 * costs nothing (a call with the view on and no log must cost at most
 * 20 ns more than in the DLL).  What is rare or long stays out of line:
 * texts, the log, attach's commands.
 */
#ifndef FANTOMIO_LAB_CALL_H
#define FANTOMIO_LAB_CALL_H

#include "lab/atomic64.h"
#include "lab/lab.h"
#include "lab/log.h"
#include "lab/platform.h"
#include "lab/publish.h"
#include "lab/scan.h"

namespace lab {

extern volatile uint64_t seq_counter;
/* Per row of a shared result: the thread inside it, 0 for none. */
extern uint32_t owner[table_view::EXPORT_COUNT];

/* A text argument: its bytes up to its zero, at most TEXT_MAX looked at
   and keep kept; false when it has no zero there. */
bool read_text(ArgValue &a, size_t keep);
/* Whether the call is a sentinel answer: its channel, decoded from its
   arguments by the device's rules, is one the device does not have. */
bool sentinel(const Record &r);

inline uint64_t load8(uintptr_t at)
{
    const uint32_t *w = (const uint32_t *)at;
    return (uint64_t)w[1] << 32 | w[0];
}

/* Before the call: r holds the row's raw arguments and, on win32, the
   host's state. */
__attribute__((always_inline)) inline void begin_call(Record &r, int row)
{
    const table_view::Export &e = table_view::EXPORTS[row];
    const Plan &p = PLANS.p[row];
    r.row = row;
    if (publish::on())
        publish::commands();
    if (r.logged) {
        r.seq = add64(&seq_counter, 1);
        r.us = micros();
    } else {
        r.seq = seq_counter + 1;
        seq_counter = r.seq;
        r.us = 0;
    }
    r.thread = os::thread_id();
    r.warnings = 0;
    if (r.has_state) {
        if (__builtin_expect(r.x87_used, 0))
            r.warnings |= 1 << lab_view::WARNING_X87_HELD;
        if (__builtin_expect(r.df, 0))
            r.warnings |= 1 << lab_view::WARNING_DIRECTION_FLAG;
    }
    /* The texts, whole, where the log writes them and decodes a channel
       from them; for the view alone, publish::call() reads their heads
       after the call, straight into its ring. */
    r.texts_read = log::on();
#pragma GCC unroll 2
    for (int i = 0; i < p.nargs; i++) {
        ArgValue &a = r.args[i];
        if (e.args[i] == 't') {
            if (r.texts_read && !read_text(a, TEXT_MAX))
                r.warnings |= 1 << lab_view::WARNING_TEXT_UNENDED;
        } else if (e.args[i] == 'p') {
            a.flags = a.raw ? 0 : lab_view::VALUE_NULL;
            a.pointed = a.raw ? load8((uintptr_t)a.raw) : 0;
        }
    }
    if (p.shared) {
        uint32_t o = owner[row];
        if (o && o != r.thread)
            r.warnings |= 1 << lab_view::WARNING_THREADS_SHARED;
        owner[row] = r.thread;
    }
}

/* After the call: r holds the result. */
__attribute__((always_inline)) inline void end_call(Record &r, int row)
{
    const table_view::Export &e = table_view::EXPORTS[row];
    const Plan &p = PLANS.p[row];
    if (p.shared) {
        /* Another thread came in meanwhile: it took the entry over. */
        if (owner[row] == r.thread)
            owner[row] = 0;
        else
            r.warnings |= 1 << lab_view::WARNING_THREADS_SHARED;
    }
    if (e.result == 'P' && r.result)
        r.pointed = load8((uintptr_t)r.result);
    else if (e.result == 'Q' && r.result)
        r.pointed = *(const uint32_t *)(uintptr_t)r.result;
    if (log::on())
        log::call(r, sentinel(r));
    if (publish::on())
        publish::call(r, row);
}

}   // namespace lab

#endif
