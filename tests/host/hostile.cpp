#include "tests/host/hostile.h"

namespace {

const uint16_t TEST_CW = 0x027F;

inline void load_test_cw(void)
{
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(TEST_CW) : "memory");
}

/* The guarded thread and its call. */
HANDLE g_thread;
DWORD g_thread_id;
GuardedCall *volatile g_current;
volatile LONG g_seq;
DWORD g_hang_ms;
int g_max_hangs, g_hangs;
const char *g_group = "";
HANDLE g_watchdog;
volatile LONG g_stop;
PVOID g_handler;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter;

/* The guarded call that this thread is in, if any. */
GuardedCall *current_here(void)
{
    GuardedCall *c = g_current;
    return c && c->rc.in_call && GetCurrentThreadId() == g_thread_id ? c : nullptr;
}

/* Out of the callee, back to the trampoline's frame. */
void send_out(CONTEXT *x, GuardedCall *c)
{
#if defined(__x86_64__)
    x->Rip = (DWORD64)raw_call_way_out;
    x->Rbx = (DWORD64)&c->rc;
#else
    x->Eip = (DWORD)(uintptr_t)raw_call_way_out;
    x->Ebx = (DWORD)(uintptr_t)&c->rc;
#endif
    x->EFlags &= ~0x400u; /* DF */
}

LONG CALLBACK hostile_handler(EXCEPTION_POINTERS *x)
{
    if (fix_fp_fault(x)) {
        if (GuardedCall *c = current_here())
            InterlockedIncrement(&c->fp_faults);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    const EXCEPTION_RECORD *r = x->ExceptionRecord;
    GuardedCall *c = current_here();
    if ((r->ExceptionCode & 0xC0000000u) == 0xC0000000u && c) {
        c->ended = CRASHED;
        c->code = r->ExceptionCode;
        c->at = r->ExceptionAddress;
        send_out(x->ContextRecord, c);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

/* A fault that nothing handled, in any thread: a failed check, the
   counts so far, and the end of the process. */
LONG WINAPI unhandled(EXCEPTION_POINTERS *x)
{
    CHECK(0, "exception 0x%08lX at %p in thread %lu: the group stops here",
          (unsigned long)x->ExceptionRecord->ExceptionCode, x->ExceptionRecord->ExceptionAddress,
          (unsigned long)GetCurrentThreadId());
    report(g_group);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

/* Processor time the thread has used, in milliseconds. */
int64_t cpu_ms(HANDLE t)
{
    FILETIME c, e, k, u;
    if (!GetThreadTimes(t, &c, &e, &k, &u))
        return 0;
    return (int64_t)((((uint64_t)k.dwHighDateTime << 32) | k.dwLowDateTime) +
                     (((uint64_t)u.dwHighDateTime << 32) | u.dwLowDateTime)) /
           10000;
}

/* Whether the guarded thread is in a call (the call may have ended by the
   time the answer is used, unless the thread is suspended). */
bool in_call(void)
{
    GuardedCall *c = g_current;
    return c && c->rc.in_call;
}

/* A call has hung when it has used the hang limit in processor time (a
   busy machine does not make a slow call look hung), or ten times that in
   time on the clock without using it (a call that waits). */
DWORD WINAPI watchdog(void *)
{
    LONG seen = 0;
    int64_t seen_cpu = 0;
    DWORD seen_at = 0;
    while (!g_stop) {
        Sleep(5);
        if (!in_call())
            continue;
        LONG seq = g_seq;
        if (seq != seen) {
            seen = seq;
            seen_cpu = cpu_ms(g_thread);
            seen_at = GetTickCount();
            continue;
        }
        if (cpu_ms(g_thread) - seen_cpu < g_hang_ms && GetTickCount() - seen_at < 10 * g_hang_ms)
            continue;
        SuspendThread(g_thread);
        GuardedCall *c = g_current;
        if (in_call() && g_seq == seq && c) {
            CONTEXT ctx;
            memset(&ctx, 0, sizeof ctx);
            ctx.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
            if (GetThreadContext(g_thread, &ctx)) {
                c->ended = HUNG;
#if defined(__x86_64__)
                c->at = (const void *)(uintptr_t)ctx.Rip;
#else
                c->at = (const void *)(uintptr_t)ctx.Eip;
#endif
                send_out(&ctx, c);
                SetThreadContext(g_thread, &ctx);
            }
        }
        ResumeThread(g_thread);
    }
    return 0;
}

}   // namespace

void guard_start(DWORD hang_ms, int max_hangs, const char *group)
{
    g_hang_ms = hang_ms;
    g_max_hangs = max_hangs;
    g_group = group;
    g_hangs = 0;
    g_thread_id = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    g_handler = AddVectoredExceptionHandler(1, hostile_handler);
    g_previous_filter = SetUnhandledExceptionFilter(unhandled);
    g_stop = 0;
    g_watchdog = CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
}

void guard_stop(void)
{
    g_stop = 1;
    WaitForSingleObject(g_watchdog, INFINITE);
    CloseHandle(g_watchdog);
    RemoveVectoredExceptionHandler(g_handler);
    SetUnhandledExceptionFilter(g_previous_filter);
    CloseHandle(g_thread);
}

void guarded_call(GuardedCall *c)
{
    c->ended = RETURNED;
    c->fp_faults = 0;
    g_current = c;
    InterlockedIncrement(&g_seq);
    raw_call(&c->rc);
    __asm__ volatile("cld" : : : "memory"); /* whatever the callee left */
    g_current = nullptr;
    load_test_cw();
    if (c->ended == HUNG && ++g_hangs >= g_max_hangs) {
        CHECK(0, "%d calls did not return: the group stops here", g_hangs);
        report(g_group);
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
}

Shot shoot(const void *fn, const ExpectedExport &e, const uint64_t *argv, const X87State &in,
           bool df)
{
    Shot s;
    memset(&s, 0, sizeof s);
    s.before = in;
    uint32_t words[16];
    GuardedCall c;
    memset(&c, 0, sizeof c);
    c.rc = raw_call_of(fn, e, argv, words);
    c.rc.df = df;
    c.rc.x87_in = &s.before;
    c.rc.x87_out = &s.after;
    guarded_call(&c);
    s.ended = c.ended;
    s.code = c.code;
    s.at = c.at;
    s.eax = c.rc.out_eax;
    memcpy(s.st0, c.rc.st0, 10);
    s.popped = c.rc.popped;
    s.fp_faults = c.fp_faults;
    return s;
}

const char *ended_text(const Shot &s, char *buf, size_t n)
{
    if (s.ended == HUNG)
        snprintf(buf, n, "did not return: stopped at %p after %lu ms of processor time", s.at,
                 (unsigned long)g_hang_ms);
    else if (s.ended == CRASHED)
        snprintf(buf, n, "crashed: exception 0x%08lX at %p", (unsigned long)s.code, s.at);
    else
        snprintf(buf, n, "returned");
    return buf;
}

X87State x87_state(uint16_t cw, int top, const uint8_t (*values)[10], int n)
{
    X87State s;
    memset(&s, 0, sizeof s);
    int t = (top - n) & 7;
    uint16_t sw = (uint16_t)(t << 11), tw = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        tw &= (uint16_t) ~(3u << (2 * ((t + i) & 7)));
        memcpy(s.b + 28 + 10 * i, values[i], 10);
    }
    memcpy(s.b + 0, &cw, 2);
    memcpy(s.b + 4, &sw, 2);
    memcpy(s.b + 8, &tw, 2);
    /* through the FPU and back: its own tags */
    __asm__ volatile("frstor %0\n\tfnsave %0" : "+m"(s.b) : : "memory");
    load_test_cw();
    return s;
}
