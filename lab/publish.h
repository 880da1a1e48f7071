/*
 * The writer's side of the outside view (lab/view.h): the block made at
 * load, each call published into it, attach's commands taken from it.
 */
#ifndef FANTOMIO_LAB_PUBLISH_H
#define FANTOMIO_LAB_PUBLISH_H

#include <stddef.h>

#include "device/device.h"
#include "lab/atomic64.h"
#include "lab/clock.h"
#include "lab/record.h"
#include "lab/scan.h"
#include "numtext/numtext.h"

static_assert(lab::HEAD_BYTES == lab_view::TEXT_BYTES, "the head of a text is what the ring keeps");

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
/* The device's sequence lock: a writer makes the number odd from the
   value it read and even after, so that writers on two threads at once
   (a careless host) still leave it even. */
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
    __builtin_memcpy(st.relays, MEMOSB, 4);
    const volatile uint32_t *d = (const volatile uint32_t *)&MEMOSAD;
    st.memosad = (uint64_t)d[1] << 32 | d[0];
}
/* After a write, which changes one output: each output whole, without
   the lock (lab/view.h). */
inline void outputs_written(lab_view::State &st)
{
    uint32_t relays;
    __builtin_memcpy(&relays, MEMOSB, 4);
    const volatile uint32_t *d = (const volatile uint32_t *)&MEMOSAD;
    *(volatile uint32_t *)&st.memosa = MEMOSA;
    *(volatile uint32_t *)st.relays = relays;
    put64(st.memosad, (uint64_t)d[1] << 32 | d[0]);
}

/* A value in the ring: its kind and bits; what it points at and its text
   (its first TEXT_BYTES bytes, of which length says how many count) only
   for the kinds that have them (lab/view.h). */
__attribute__((always_inline)) inline void value(lab_view::Value &v, char kind, uint64_t bits,
                                                 uint64_t pointed, uint8_t flags, uint16_t length,
                                                 const char *text)
{
    /* kind, flags and length in one store */
    uint32_t head = (uint32_t)(uint8_t)kind | (uint32_t)flags << 8 | (uint32_t)length << 16;
    __builtin_memcpy((char *)&v, &head, 4);
    v.bits = bits;
    if (kind == 'p' || kind == 'P' || kind == 'Q')
        v.pointed = pointed;
    if (kind == 't' && text)
        copy_head(v.text, text);
}

/* A text's flags, and whether the ring has only its first bytes. */
inline uint8_t cut(char kind, uint8_t flags, int length)
{
    return kind == 't' && length > lab_view::TEXT_BYTES ? flags | lab_view::VALUE_CUT : flags;
}

/* A text in the ring, read where it lies: its head, flags and length; the
   host's (pages: looked at before each new page is read) or the DLL's
   own.  False for a text not ended within TEXT_MAX bytes. */
__attribute__((always_inline)) inline bool text_value(lab_view::Value &v, uint64_t address,
                                                      bool pages)
{
    const char *t = (const char *)(uintptr_t)address;
    int n = 0;
    bool ended = !t || text_head(t, TEXT_MAX, pages, v.text, n);
    uint8_t flags = !t ? lab_view::VALUE_NULL : ended ? 0 : lab_view::VALUE_UNENDED;
    uint32_t head = (uint32_t)'t' | (uint32_t)cut('t', flags, n) << 8 | (uint32_t)n << 16;
    __builtin_memcpy((char *)&v, &head, 4);
    v.bits = address;
    return ended;
}

/* A number text of the DLL's in the ring: CHAINEDENOMBRE's, 22 or 23
   characters and its zero in its buffer of CHAINE_MAX bytes, copied
   whole. */
static_assert(CHAINE_MAX == lab_view::TEXT_BYTES, "a number text fits the ring whole");
__attribute__((always_inline)) inline void number_text_value(lab_view::Value &v, uint64_t address)
{
    const char *t = (const char *)(uintptr_t)address;
    copy_head(v.text, t);
    uint32_t n = v.text[22] ? 23 : 22;
    uint32_t head = (uint32_t)'t' | n << 16;
    __builtin_memcpy((char *)&v, &head, 4);
    v.bits = address;
}

/* After a call: its line in the ring, its numbers, the outputs after a
   write, how far the clock has gone.  A text argument not read for the
   log is read here, straight into the ring: the host's text as it is
   after the call, which a host does not change during it. */
__attribute__((always_inline)) inline void call(const Record &r, int row)
{
    const table_view::Export &e = table_view::EXPORTS[row];
    const Plan &p = PLANS.p[row];
    lab_view::State &st = block->state;
    lab_view::Call &c = st.ring[(uint32_t)(r.seq - 1) % lab_view::RING];
    volatile uint32_t *cs = (volatile uint32_t *)&c.seq;
    cs[1] = ~0u; /* being written */
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    uint8_t warnings = r.warnings;
#pragma GCC unroll 2
    for (int i = 0; i < p.nargs; i++) {
        const ArgValue &a = r.args[i];
        if (e.args[i] == 't' && !r.texts_read) {
            if (!text_value(c.args[i], a.raw, true))
                warnings |= 1 << lab_view::WARNING_TEXT_UNENDED;
        } else if (e.args[i] == 't') {
            value(c.args[i], 't', a.raw, 0, cut('t', a.flags, a.length), a.length, a.text);
        } else { /* no flags or length: the lean way leaves them unset */
            value(c.args[i], e.args[i], a.raw, a.pointed, 0, 0, nullptr);
        }
    }
    if (e.shape[0] == 'V') /* a number text of the DLL's */
        number_text_value(c.result, r.result);
    else if (e.result == 't') /* a name or a description */
        text_value(c.result, r.result, false);
    else
        value(c.result, e.result, r.result, r.pointed, 0, 0, nullptr);
    c.us = r.us;
    c.thread = r.thread;
    c.row = (uint16_t)row;
    c.nargs = (uint8_t)p.nargs;
    c.warnings = warnings;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    cs[0] = (uint32_t)r.seq;
    cs[1] = (uint32_t)(r.seq >> 32);
    count64(st.calls[row], 1);
    if (__builtin_expect(warnings, 0))
        for (int k = 0; k < lab_view::WARNING_KINDS; k++)
            if (warnings >> k & 1)
                count64(st.warnings[k], 1);
    if (__builtin_expect(st.ring_next <= r.seq, 1))
        put64(st.ring_next, r.seq + 1);
    if (p.writes)
        outputs_written(st);
    if (clock_on)
        clock_progress(st.clock);
}

/* After a change of the clock or of the outputs made by a command. */
void refresh();

}   // namespace lab::publish

#endif
