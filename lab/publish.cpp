/*
 * The outside view's writer.  Everything a call changes is written
 * between the two stores of the sequence lock; a writer makes the number
 * odd from the value it read and even after, so that writers on two
 * threads at once (a careless host) still leave it even.
 */
#include "lab/publish.h"

#include "device/device.h"
#include "lab/clock.h"
#include "lab/control.h"
#include "lab/lab.h"
#include "lab/platform.h"
#include "lab/text.h"

namespace lab::publish {

namespace {

lab_view::Block *block;

void seq_begin(uint32_t &s)
{
    s = block->seq | 1;
    block->seq = s;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}
void seq_end(uint32_t s)
{
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    block->seq = s + 1;
}

void outputs(lab_view::State &st)
{
    st.memosa = MEMOSA;
    for (int i = 0; i < 4; i++)
        st.relays[i] = MEMOSB[i];
    const volatile uint32_t *d = (const volatile uint32_t *)&MEMOSAD;
    st.memosad = (uint64_t)d[1] << 32 | d[0];
}

void value(lab_view::Value &v, char kind, uint64_t bits, uint64_t pointed, uint8_t flags,
           uint16_t length, const char *text)
{
    v.kind = (uint8_t)kind;
    v.flags = flags;
    v.length = length;
    v.bits = bits;
    v.pointed = pointed;
    if (kind == 't') {
        int n = length < lab_view::TEXT_BYTES ? length : lab_view::TEXT_BYTES;
        for (int i = 0; i < n; i++)
            v.text[i] = text[i];
        for (int i = n; i < lab_view::TEXT_BYTES; i++)
            v.text[i] = 0;
        if (length > lab_view::TEXT_BYTES)
            v.flags |= lab_view::VALUE_CUT;
    }
}

}   // namespace

bool on() { return block != nullptr; }

bool open(char *why, size_t why_size)
{
    char name[lab_view::NAME_SIZE];
    lab_view::view_name(context.pid, name);
    block = (lab_view::Block *)os::shared_block(name, sizeof(lab_view::Block), why, why_size);
    if (!block)
        return false;
    /* A block left by an earlier load in this process starts again. */
    char *p = (char *)block;
    for (size_t i = 0; i < sizeof(lab_view::Block); i++)
        p[i] = 0;
    for (int i = 0; i < 8; i++)
        block->magic[i] = lab_view::MAGIC[i];
    block->version = lab_view::VERSION;
    block->size = sizeof(lab_view::Block);
    block->pid = context.pid;
    block->export_count = table_view::EXPORT_COUNT;
    block->ring_size = lab_view::RING;
    block->qpc_frequency = context.frequency;
    block->load_counter = context.t0;
    Out d(block->dll, sizeof block->dll);
    d.put(context.dll);
    d.close();
    Out v(block->version_text, sizeof block->version_text);
    v.put(FANTOMIO_PROJECT_VERSION);
    v.close();
    for (int r = 0; r < table_view::EXPORT_COUNT; r++) {
        Out n(block->names[r], lab_view::NAME_BYTES);
        n.put(table_view::EXPORTS[r].name);
        n.close();
    }
    block->state.ring_next = 1;
    refresh();
    return true;
}

void close()
{
    os::release_block(block);
    block = nullptr;
}

void refresh()
{
    if (!block)
        return;
    uint32_t s;
    seq_begin(s);
    outputs(block->state);
    clock_publish(block->state.clock);
    seq_end(s);
}

void commands()
{
    lab_view::Command &c = block->command;
    uint32_t request = c.request;
    if (__builtin_expect(request == c.done, 1))
        return;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    const char *answer = "";
    char text[sizeof c.text + 1];
    for (size_t i = 0; i < sizeof c.text; i++)
        text[i] = c.text[i];
    text[sizeof c.text] = 0;
    switch (c.op) {
    case lab_view::COMMAND_CLOCK: answer = control_clock(text, "attach"); break;
    case lab_view::COMMAND_RESET: answer = control_reset("attach"); break;
    default: answer = "an unknown command";
    }
    Out a(c.answer, sizeof c.answer);
    a.put(answer);
    a.close();
    __atomic_store_n(&c.done, request, __ATOMIC_RELEASE);
}

void call(const Record &r)
{
    const table_view::Export &e = table_view::EXPORTS[r.row];
    const Plan &p = PLANS.p[r.row];
    lab_view::State &st = block->state;
    uint32_t s;
    seq_begin(s);
    st.calls_total++;
    st.calls[r.row]++;
    for (int k = 0; k < lab_view::WARNING_KINDS; k++)
        st.warnings[k] += r.warnings >> k & 1;
    lab_view::Call &c = st.ring[(r.seq - 1) % lab_view::RING];
    c.seq = r.seq;
    c.us = r.us;
    c.thread = r.thread;
    c.row = (uint16_t)r.row;
    c.nargs = (uint8_t)p.nargs;
    c.warnings = r.warnings;
    for (int i = 0; i < p.nargs; i++) {
        const ArgValue &a = r.args[i];
        value(c.args[i], e.args[i], a.raw, a.pointed, a.flags, a.length, a.text);
    }
    const char *t = (const char *)(uintptr_t)r.result;
    uint16_t n = 0;
    if (e.result == 't' && t)
        while (n < TEXT_MAX && t[n])
            n++;
    value(c.result, e.result, r.result, r.pointed, e.result == 't' && !t ? lab_view::VALUE_NULL : 0,
          n, t);
    if (st.ring_next <= r.seq)
        st.ring_next = r.seq + 1;
    outputs(st);
    if (clock_on)
        clock_progress(st.clock);
    seq_end(s);
}

}   // namespace lab::publish
