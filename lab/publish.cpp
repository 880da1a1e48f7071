/*
 * The outside view's writer: the block made at load, the device written
 * under its sequence lock after a command (lab/view.h, Consistency).
 */
#include "lab/publish.h"

#include "device/device.h"
#include "lab/clock.h"
#include "lab/control.h"
#include "lab/lab.h"
#include "lab/platform.h"
#include "lab/text.h"

namespace lab::publish {

lab_view::Block *block;

namespace {

}   // namespace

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

void apply_command()
{
    lab_view::Command &c = block->command;
    uint32_t request = c.request;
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

}   // namespace lab::publish
