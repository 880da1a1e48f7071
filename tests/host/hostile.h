/*
 * Calls of FANTOMIO.dll as careless and hostile hosts make them, and what
 * keeps a faulty call from taking the test process with it.
 *
 * A guarded call loads a whole x87 state (registers, tags, TOP, control
 * word) just before the call, may set the direction flag for it, and
 * stores the x87 state right after.  While it runs:
 *  - a read of the guard page is counted and let through (the page is made
 *    readable; it holds zeros);
 *  - an x87 exception is counted and fixed up (every exception masked,
 *    flags cleared), so the call goes on and the check after it fails;
 *  - any other fault, or a call still running after the hang limit, ends
 *    the call: the thread is sent back out of the trampoline, and the call
 *    is reported as crashed or hung.
 * Guarded calls are made from one thread, the one that called guard_start.
 * A fault that nothing handles, in any thread, is a failed check that ends
 * the process with the counts so far.
 */
#ifndef FANTOMIO_HOSTILE_H
#define FANTOMIO_HOSTILE_H

#include "invoke.h"

/* The x87 state as FNSAVE stores it in 32-bit protected mode. */
struct X87State {
    uint8_t b[108];
    uint16_t cw() const { return word(0); }
    uint16_t sw() const { return word(4); }
    uint16_t tw() const { return word(8); }
    int top() const { return (sw() >> 11) & 7; }
    int tag(int phys) const { return (tw() >> (2 * phys)) & 3; }   /* 3: empty */
    const uint8_t *st(int i) const { return b + 28 + 10 * i; }
    uint16_t word(int at) const { uint16_t v; memcpy(&v, b + at, 2); return v; }
};

/* Control word cw, an empty stack whose TOP is top, then values[0] to
   values[n-1] pushed in reverse, so that values[i] is ST(i).  Tags are
   those the FPU itself gives. */
X87State x87_state(uint16_t cw, int top, const uint8_t (*values)[10], int n);

/* "ST(i)=SEEE:MMMMMMMMMMMMMMMM" for messages. */
const char *x87_text(const uint8_t v[10], char *buf, size_t n);

/* The thread's state, at this moment. */
void x87_save(X87State *s);

enum Ended { RETURNED, HUNG, CRASHED };

struct GuardedCall {
    const void *fn;           /* 0 */
    uint32_t eax, edx, ecx;   /* 4, 8, 12 */
    uint32_t nwords;          /* 16 */
    const uint32_t *words;    /* 20: words[0] nearest the return address */
    uint32_t df;              /* 24: STD just before the call, CLD after it */
    const X87State *x87_in;   /* 28: FRSTOR just before the call */
    X87State *x87_out;        /* 32: FNSAVE right after it */
    uint32_t out_eax;         /* 36 */
    uint32_t out_edx;         /* 40 */
    int32_t popped;           /* 44: bytes the callee removed */
    uint32_t frame;           /* 48: the trampoline's own stack, for the way out */
    uint32_t ended;           /* 52: Ended */
    uint32_t code;            /* 56: a crash's exception code */
    const void *at;           /* 60: and where */
    LONG fp_faults;           /* x87 exceptions raised during the call */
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
    uint32_t eax;
    int popped;
    LONG fp_faults;
    X87State before, after;
};
Shot shoot(const void *fn, const ExpectedExport &e, const uint64_t *argv, const X87State &in, bool df);

/* The arguments of a call, for messages. */
const char *args_text(const ExpectedExport &e, const uint64_t *argv, char *buf, size_t n);

/* "returned", "did not return within 500 ms", "crashed: exception ..." */
const char *ended_text(const Shot &s, char *buf, size_t n);

/* A page of readable memory followed by one that may not be read; reads
   of the second are counted (guard_start must have been called). */
struct GuardPage {
    BYTE *page, *guard;
    DWORD size;
};
bool guard_page_open(GuardPage *g);
void guard_page_close(GuardPage *g);
void guard_page_arm(GuardPage *g);          /* no access again, zeros, count 0 */
LONG guard_page_reads(uintptr_t *offset);   /* since arming; offset of the last */

/* x87 exceptions seen in any thread, with the last one's code, address
   and thread. */
extern volatile LONG g_fp_faults_all;
extern volatile DWORD g_fp_fault_code, g_fp_fault_thread;
extern void *volatile g_fp_fault_at;

/* ------------------------------------------------------------------ */
/* The clock, as the device reads it, from the platform's readings. */

enum Clock { NOCLOCK, SEC, DAYSEC, DATETIME };
const char *clock_name(Clock c);

/* Milliseconds since 30 December 1899 of a reading. */
int64_t reading_ms(const SYSTEMTIME &t);

/* "14 (the seconds in the minute from 21:54:14.219 to 21:54:14.220)" */
const char *clock_expected(Clock c, const SYSTEMTIME &t0, const SYSTEMTIME &t1, char *buf, size_t n);

/* The value (double bits) channel c gives for the millisecond ms. */
uint64_t clock_value(Clock c, int64_t ms);

/* Nearest single to a double, and a single widened; SSE arithmetic under
   the MXCSR 0x1F80. */
uint32_t nearest_single(uint64_t d);
uint64_t widened_single(uint32_t f);

/* The double an 80-bit value holds, when it holds one exactly (else false). */
bool double_of_x87(const uint8_t v[10], uint64_t *d);

/* The number text of a whole number below 10^15. */
void whole_number_text(int32_t v, char out[32]);

/* A date-time value's number text read back: " d.ddddddddddddddE+ddd"
   parsed as a decimal (false when the text has another form). */
bool date_text_value(const char *s, double *v);

#endif
