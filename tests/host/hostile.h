/*
 * Calls of FANTOMIO.dll as careless and hostile hosts make them, and what
 * keeps a faulty call from taking the test process with it.
 *
 * A guarded call loads a whole x87 state (registers, tags, TOP, control
 * word) just before the call, may set the direction flag for it, and
 * stores the x87 state right after (the raw call's x87_in, df, x87_out).
 * While it runs:
 *  - an x87 exception is counted and fixed up (faults.h), so the call goes
 *    on and the check after it fails; so is a read of a guard page opened
 *    after guard_start (its handler then comes first);
 *  - any other fault, or a call still running after the hang limit, ends
 *    the call: the thread is sent back out of the trampoline, and the call
 *    is reported as crashed or hung.
 * Guarded calls are made from one thread, the one that called guard_start.
 * A fault that nothing handles, in any thread, is a failed check that ends
 * the process with the counts so far.
 */
#ifndef FANTOMIO_TESTS_HOST_HOSTILE_H
#define FANTOMIO_TESTS_HOST_HOSTILE_H

#include "tests/host/faults.h"
#include "tests/host/invoke.h"

/* The x87 state as FNSAVE stores it in 32-bit protected mode. */
struct X87State {
    uint8_t b[108];
    uint16_t cw() const { return word(0); }
    uint16_t sw() const { return word(4); }
    uint16_t tw() const { return word(8); }
    int top() const { return (sw() >> 11) & 7; }
    int tag(int phys) const { return (tw() >> (2 * phys)) & 3; } /* 3: empty */
    const uint8_t *st(int i) const { return b + 28 + 10 * i; }
    uint16_t word(int at) const
    {
        uint16_t v;
        memcpy(&v, b + at, 2);
        return v;
    }
};

/* Control word cw, an empty stack whose TOP is top, then values[0] to
   values[n-1] pushed in reverse, so that values[i] is ST(i).  Tags are
   those the FPU itself gives. */
X87State x87_state(uint16_t cw, int top, const uint8_t (*values)[10], int n);

enum Ended { RETURNED, HUNG, CRASHED };

struct GuardedCall {
    RawCall rc; /* first: the way out is given its address */
    Ended ended;
    uint32_t code;  /* a crash's exception code */
    const void *at; /* and where */
    LONG fp_faults; /* x87 exceptions raised during the call */
};

/* The vectored handler and the watchdog, for guarded calls from this
   thread; a call that runs longer than hang_ms is ended as hung.  After
   max_hangs hung calls the process ends (exit code 1): the rest would
   take too long. */
void guard_start(DWORD hang_ms, int max_hangs, const char *group);
void guard_stop(void);

/* One call; afterwards the thread's x87 state is a fresh one with the
   control word 0x027F, and the direction flag is clear. */
void guarded_call(GuardedCall *c);

/* A call of an export by its signature. */
struct Shot {
    Ended ended;
    uint32_t code;
    const void *at;
    uintptr_t eax;
    uint8_t st0[10]; /* a double or single result of a 64-bit host (XMM0) */
    int popped;
    LONG fp_faults;
    X87State before, after;
};
Shot shoot(const void *fn, const ExpectedExport &e, const uint64_t *argv, const X87State &in,
           bool df);

/* "returned", "did not return within 500 ms", "crashed: exception ..." */
const char *ended_text(const Shot &s, char *buf, size_t n);

#endif
