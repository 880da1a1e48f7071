/*
 * The writer's side of the outside view (lab/view.h): the block made at
 * load, each call published into it, attach's commands taken from it.
 */
#ifndef FANTOMIO_LAB_PUBLISH_H
#define FANTOMIO_LAB_PUBLISH_H

#include <stddef.h>

#include "device/device.h"
#include "lab/clock.h"
#include "lab/record.h"
#include "lab/scan.h"

namespace lab::publish {

bool open(char *why, size_t why_size);
void close();
extern lab_view::Block *block;
inline bool on() { return block != nullptr; }

/* Before a call: attach's command, if one waits. */
void apply_command();
inline void commands()
{
    if (__builtin_expect(block->command.request != block->command.done, 0))
        apply_command();
}
/* The sequence lock: a writer makes the number odd from the value it
   read and even after, so that writers on two threads at once (a careless
   host) still leave it even. */
inline void seq_begin(uint32_t &s)
{
    s = block->seq | 1;
    block->seq = s;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}
inline void seq_end(uint32_t s)
{
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    block->seq = s + 1;
}

/* The output memory, as the device holds it. */
inline void outputs(lab_view::State &st)
{
    st.memosa = MEMOSA;
    for (int i = 0; i < 4; i++)
        st.relays[i] = MEMOSB[i];
    const volatile uint32_t *d = (const volatile uint32_t *)&MEMOSAD;
    st.memosad = (uint64_t)d[1] << 32 | d[0];
}

/* A value in the ring: its kind and bits; what it points at and its text
   (its first min(length, TEXT_BYTES) bytes) only for the kinds that have
   them (lab/view.h). */
__attribute__((always_inline)) inline void value(lab_view::Value &v, char kind, uint64_t bits,
                                                 uint64_t pointed, uint8_t flags, uint16_t length,
                                                 const char *text)
{
    v.kind = (uint8_t)kind;
    v.flags = flags;
    v.length = length;
    v.bits = bits;
    if (kind == 'p' || kind == 'P' || kind == 'Q')
        v.pointed = pointed;
    if (kind == 't') {
        copy_text(v.text, text, length < lab_view::TEXT_BYTES ? length : lab_view::TEXT_BYTES);
        if (length > lab_view::TEXT_BYTES)
            v.flags |= lab_view::VALUE_CUT;
    }
}

/* After a call: its numbers, its line in the ring, the outputs after a
   write, how far the clock has gone. */
__attribute__((always_inline)) inline void call(const Record &r, int row)
{
    const table_view::Export &e = table_view::EXPORTS[row];
    const Plan &p = PLANS.p[row];
    lab_view::State &st = block->state;
    uint32_t s;
    seq_begin(s);
    st.calls_total++;
    st.calls[row]++;
    if (__builtin_expect(r.warnings, 0))
        for (int k = 0; k < lab_view::WARNING_KINDS; k++)
            st.warnings[k] += r.warnings >> k & 1;
    lab_view::Call &c = st.ring[(uint32_t)(r.seq - 1) % lab_view::RING];
    c.seq = r.seq;
    c.us = r.us;
    c.thread = r.thread;
    c.row = (uint16_t)row;
    c.nargs = (uint8_t)p.nargs;
    c.warnings = r.warnings;
    for (int i = 0; i < p.nargs; i++) {
        const ArgValue &a = r.args[i];
        value(c.args[i], e.args[i], a.raw, a.pointed, a.flags, a.length, a.text);
    }
    const char *t = (const char *)(uintptr_t)r.result;
    int n = 0;
    if (e.result == 't' && t)
        text_length(t, TEXT_MAX, false, n); /* the DLL's own text */
    value(c.result, e.result, r.result, r.pointed, e.result == 't' && !t ? lab_view::VALUE_NULL : 0,
          (uint16_t)n, t);
    if (st.ring_next <= r.seq)
        st.ring_next = r.seq + 1;
    if (p.writes)
        outputs(st);
    if (clock_on)
        clock_progress(st.clock);
    seq_end(s);
}

/* After a change of the clock or of the outputs made by a command. */
void refresh();

}   // namespace lab::publish

#endif
