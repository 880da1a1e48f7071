/*
 * The lab's clock.  A setting lives in one of two slots: a command fills
 * the slot not in use and then makes it the current one, so that a
 * reading on another thread sees a whole setting, the old or the new.
 * Readings of step: count up in their slot, one at a time.
 */
#include "lab/clock.h"

#include "lab/atomic64.h"
#include "lab/platform.h"

namespace lab {

volatile uint8_t clock_on;

namespace {

struct Slot {
    ClockSetting s;
    uint64_t base;     /* start: the ticks at which the clock stood at s.at */
    uint64_t readings; /* readings given since the setting began */
    Instant reached;   /* the last reading given, -1 for none */
};

Slot slots[2];
Slot *volatile current = &slots[0];

Instant system_now()
{
    ClockReading r = system_clock_reading();
    Instant t = 0;
    if (!instant_of(r, t)) /* a leap second, or a clock out of range */
        instant_of(ClockReading{r.year, r.month, r.day, r.hour, r.minute, 59, 999}, t);
    return t;
}

/* Milliseconds from the ticks base to now. */
int64_t elapsed(uint64_t base)
{
    uint64_t d = os::ticks() - base, f = os::ticks_per_second();
    return (int64_t)(d / f * 1000 + d % f * 1000 / f);
}

/* The reading of slot c with k readings given before it. */
Instant reading_at(const Slot &c, uint64_t k)
{
    switch (c.s.kind) {
    case CLOCK_FROZEN: return c.s.at;
    case CLOCK_START: return instant_plus(c.s.at, elapsed(c.base));
    case CLOCK_OFFSET: return instant_plus(system_now(), c.s.ms);
    case CLOCK_STEP:
        if (c.s.ms && k > (uint64_t)(INSTANT_MAX / c.s.ms))
            return INSTANT_MAX;
        return instant_plus(c.s.at, (int64_t)k * c.s.ms);
    default: return system_now();
    }
}

/* The reading the clock stands at: the one it would give now. */
Instant stands_at(const Slot &c) { return reading_at(c, c.readings); }

void install(const ClockSetting &s)
{
    Slot *next = current == &slots[0] ? &slots[1] : &slots[0];
    next->s = s;
    next->base = os::ticks();
    next->readings = 0;
    next->reached = -1;
    __atomic_store_n(&current, next, __ATOMIC_RELEASE);
    clock_on = s.kind != CLOCK_SYSTEM;
}

}   // namespace

ClockReading clock_reading(void)
{
    Slot *c = __atomic_load_n(&current, __ATOMIC_ACQUIRE);
    uint64_t k = c->s.kind == CLOCK_STEP ? add64(&c->readings, 1) - 1 : c->readings++;
    Instant t = reading_at(*c, k);
    c->reached = t;
    return reading_of(t);
}

void clock_begin(const ClockSetting &s) { install(s); }

void clock_command(const ClockCommand &cmd)
{
    const Slot &c = *current;
    ClockSetting s = c.s;
    switch (cmd.verb) {
    case VERB_SETTING: s = cmd.setting; break;
    case VERB_FREEZE: s = ClockSetting{CLOCK_FROZEN, stands_at(c), 0}; break;
    case VERB_RUN: s = ClockSetting{CLOCK_START, stands_at(c), 0}; break;
    case VERB_STEP: s = ClockSetting{CLOCK_STEP, stands_at(c), cmd.setting.ms}; break;
    case VERB_SET:
        /* The clock in force goes on from T: a running one runs from T. */
        if (s.kind == CLOCK_OFFSET)
            s.ms = cmd.setting.at - system_now();
        else if (s.kind == CLOCK_SYSTEM)
            s = ClockSetting{CLOCK_START, cmd.setting.at, 0};
        else
            s.at = cmd.setting.at;
        break;
    }
    install(s);
}

void clock_text(char out[CLOCK_TEXT]) { format_clock(current->s, out); }

void clock_publish(lab_view::Clock &out)
{
    const Slot &c = *current;
    out.kind = c.s.kind;
    out.at = c.s.at;
    out.ms = c.s.ms;
    out.counter = (int64_t)c.base;
    out.readings = c.readings;
    out.reached = c.reached;
    format_clock(c.s, out.setting);
}

void clock_progress(lab_view::Clock &out)
{
    const Slot &c = *current;
    put64(out.readings, c.readings);
    put64(*(uint64_t *)&out.reached, (uint64_t)c.reached);
}

}   // namespace lab
