#include "hostile.h"

#include <stdlib.h>

#include <initializer_list>

extern "C" {
volatile LONG g_in_call;   /* set by the trampoline around the call itself */
void guarded_raw(GuardedCall *c);
void guarded_way_out(void);
}

/* cdecl: void guarded_raw(GuardedCall *c).  ebx holds c, esi the stack
   pointer to come back to, edi the stack pointer at the call.  The way out
   is entered with ebx = c from the handler or the watchdog, anywhere in the
   callee: it takes the stack back to the trampoline's own frame. */
__asm__(R"(
    .text
    .globl _guarded_raw
_guarded_raw:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ebx
    movl %esp, 48(%ebx)
    movl %esp, %esi
    movl 16(%ebx), %ecx
    movl 20(%ebx), %edx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  movl %esp, %edi
    movl 28(%ebx), %eax
    frstor (%eax)
    movl 4(%ebx), %eax
    movl 8(%ebx), %edx
    movl 12(%ebx), %ecx
    movl $1, _g_in_call
    cmpl $0, 24(%ebx)
    je 3f
    std
3:  call *(%ebx)
    cld
    movl $0, _g_in_call
    movl %eax, 36(%ebx)
    movl %edx, 40(%ebx)
    movl %esp, %eax
    subl %edi, %eax
    movl %eax, 44(%ebx)
    movl 32(%ebx), %eax
    fnsave (%eax)
    movl %esi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _guarded_way_out
_guarded_way_out:
    cld
    movl $0, _g_in_call
    movl 48(%ebx), %esp
    movl 32(%ebx), %eax
    fnsave (%eax)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

const uint16_t TEST_CW = 0x027F;

inline void load_test_cw(void) { __asm__ volatile("fninit\n\tfldcw %0" : : "m"(TEST_CW) : "memory"); }

/* The guarded thread and its call. */
HANDLE g_thread;
DWORD g_thread_id;
GuardedCall *volatile g_current;
volatile LONG g_seq;
volatile DWORD g_since;
DWORD g_hang_ms;
int g_max_hangs, g_hangs;
const char *g_group = "";
HANDLE g_watchdog;
volatile LONG g_stop;
PVOID g_handler;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter;

/* The guard page. */
BYTE *volatile g_guard;
DWORD g_guard_size;
volatile LONG g_guard_reads;
volatile uintptr_t g_guard_offset;

bool is_fp_code(DWORD code)
{
    switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND: case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT: case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW: case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW: case 0xC00002B4 /* multiple faults */:
    case 0xC00002B5 /* multiple traps */:
        return true;
    }
    return false;
}

/* Every exception masked and every flag cleared, in both images of the
   floating-point state that a context may carry. */
void mask_all(CONTEXT *c)
{
    c->FloatSave.ControlWord |= 0x3F;
    c->FloatSave.StatusWord &= ~0x80FFu;
    if ((c->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
        BYTE *fx = c->ExtendedRegisters;   /* FXSAVE image */
        uint16_t fcw, fsw;
        uint32_t mx;
        memcpy(&fcw, fx + 0, 2);
        memcpy(&fsw, fx + 2, 2);
        memcpy(&mx, fx + 24, 4);
        fcw |= 0x3F;
        fsw &= (uint16_t)~0x80FFu;
        mx = (mx | 0x1F80) & ~0x3Fu;
        memcpy(fx + 0, &fcw, 2);
        memcpy(fx + 2, &fsw, 2);
        memcpy(fx + 24, &mx, 4);
    }
}

/* Out of the callee, back to the trampoline's frame. */
void send_out(CONTEXT *c, GuardedCall *call)
{
    c->Eip = (DWORD)(uintptr_t)guarded_way_out;
    c->Ebx = (DWORD)(uintptr_t)call;
    c->EFlags &= ~0x400u;   /* DF */
}

LONG CALLBACK hostile_handler(EXCEPTION_POINTERS *x)
{
    const EXCEPTION_RECORD *r = x->ExceptionRecord;
    DWORD code = r->ExceptionCode;
    BYTE *guard = g_guard;
    if (code == EXCEPTION_ACCESS_VIOLATION && guard && r->NumberParameters >= 2) {
        uintptr_t a = (uintptr_t)r->ExceptionInformation[1];
        if (a >= (uintptr_t)guard && a < (uintptr_t)guard + g_guard_size) {
            InterlockedIncrement(&g_guard_reads);
            g_guard_offset = a - (uintptr_t)guard;
            DWORD old;
            VirtualProtect(guard, g_guard_size, PAGE_READWRITE, &old);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
    }
    if (is_fp_code(code)) {
        InterlockedIncrement(&g_fp_faults_all);
        g_fp_fault_code = code;
        g_fp_fault_at = r->ExceptionAddress;
        g_fp_fault_thread = GetCurrentThreadId();
        GuardedCall *c = g_current;
        if (c && g_in_call && GetCurrentThreadId() == g_thread_id)
            InterlockedIncrement(&c->fp_faults);
        mask_all(x->ContextRecord);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    GuardedCall *c = g_current;
    if ((code & 0xC0000000u) == 0xC0000000u && c && g_in_call && GetCurrentThreadId() == g_thread_id) {
        c->ended = CRASHED;
        c->code = code;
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
                     (((uint64_t)u.dwHighDateTime << 32) | u.dwLowDateTime)) / 10000;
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
        if (!g_in_call)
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
        if (g_in_call && g_seq == seq && c) {
            CONTEXT ctx;
            memset(&ctx, 0, sizeof ctx);
            ctx.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
            if (GetThreadContext(g_thread, &ctx)) {
                c->ended = HUNG;
                c->at = (const void *)(uintptr_t)ctx.Eip;
                send_out(&ctx, c);
                SetThreadContext(g_thread, &ctx);
            }
        }
        ResumeThread(g_thread);
    }
    return 0;
}

} // namespace

volatile LONG g_fp_faults_all;
volatile DWORD g_fp_fault_code, g_fp_fault_thread;
void *volatile g_fp_fault_at;

void guard_start(DWORD hang_ms, int max_hangs, const char *group)
{
    g_hang_ms = hang_ms;
    g_max_hangs = max_hangs;
    g_group = group;
    g_hangs = 0;
    g_thread_id = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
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
    g_since = GetTickCount();
    guarded_raw(c);
    g_current = nullptr;
    load_test_cw();
    if (c->ended == HUNG && ++g_hangs >= g_max_hangs) {
        CHECK(0, "%d calls did not return: the group stops here", g_hangs);
        report(g_group);
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
}

Shot shoot(const void *fn, const ExpectedExport &e, const uint64_t *argv, const X87State &in, bool df)
{
    uint32_t words[16], regs[3];
    int n = lay_out(e, argv, words, regs);
    Shot s;
    memset(&s, 0, sizeof s);
    s.before = in;
    GuardedCall c;
    memset(&c, 0, sizeof c);
    c.fn = fn;
    c.eax = regs[0];
    c.edx = regs[1];
    c.ecx = regs[2];
    c.nwords = (uint32_t)n;
    c.words = words;
    c.df = df;
    c.x87_in = &s.before;
    c.x87_out = &s.after;
    guarded_call(&c);
    s.ended = (Ended)c.ended;
    s.code = c.code;
    s.at = c.at;
    s.eax = c.out_eax;
    s.popped = c.popped;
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

/* ------------------------------------------------------------------ */

X87State x87_state(uint16_t cw, int top, const uint8_t (*values)[10], int n)
{
    X87State s;
    memset(&s, 0, sizeof s);
    int t = (top - n) & 7;
    uint16_t sw = (uint16_t)(t << 11), tw = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        tw &= (uint16_t)~(3u << (2 * ((t + i) & 7)));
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

void x87_save(X87State *s)
{
    __asm__ volatile("fnsave %0\n\tfrstor %0" : "=m"(s->b) : : "memory");
}

const char *x87_text(const uint8_t v[10], char *buf, size_t n)
{
    uint64_t m;
    uint16_t se;
    memcpy(&m, v, 8);
    memcpy(&se, v + 8, 2);
    snprintf(buf, n, "%04X:%016llX", se, (unsigned long long)m);
    return buf;
}

bool guard_page_open(GuardPage *g)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    g->size = si.dwPageSize;
    g->page = (BYTE *)VirtualAlloc(nullptr, 2 * g->size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!g->page)
        return false;
    g->guard = g->page + g->size;
    g_guard_size = g->size;
    g_guard = g->guard;
    guard_page_arm(g);
    return true;
}

void guard_page_close(GuardPage *g)
{
    g_guard = nullptr;
    VirtualFree(g->page, 0, MEM_RELEASE);
}

void guard_page_arm(GuardPage *g)
{
    DWORD old;
    VirtualProtect(g->guard, g->size, PAGE_READWRITE, &old);
    memset(g->guard, 0, g->size);
    VirtualProtect(g->guard, g->size, PAGE_NOACCESS, &old);
    g_guard_reads = 0;
}

LONG guard_page_reads(uintptr_t *offset)
{
    if (offset)
        *offset = g_guard_offset;
    return g_guard_reads;
}

/* ------------------------------------------------------------------ */

const char *clock_name(Clock c)
{
    static const char *const n[] = {"fixed", "seconds in the minute", "seconds since midnight", "date and time"};
    return n[c];
}

const char *clock_expected(Clock c, const SYSTEMTIME &t0, const SYSTEMTIME &t1, char *buf, size_t n)
{
    double a = dval(clock_value(c, reading_ms(t0))), b = dval(clock_value(c, reading_ms(t1)));
    char v[64];
    if (c == DATETIME)
        snprintf(v, sizeof v, a == b ? "%.17g" : "%.17g to %.17g", a, b);
    else
        snprintf(v, sizeof v, a == b ? "%.0f" : "%.0f to %.0f", a, b);
    snprintf(buf, n, "%s (the %s from %02u:%02u:%02u.%03u to %02u:%02u:%02u.%03u)", v, clock_name(c), t0.wHour,
             t0.wMinute, t0.wSecond, t0.wMilliseconds, t1.wHour, t1.wMinute, t1.wSecond, t1.wMilliseconds);
    return buf;
}

int64_t reading_ms(const SYSTEMTIME &t)
{
    return (int64_t)days_since_1899_12_30(t.wYear, t.wMonth, t.wDay) * 86400000
         + ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

__attribute__((target("sse2,fpmath=sse"))) static uint64_t date_bits(int32_t day, uint32_t ms)
{
    double x = (double)(int32_t)ms / 86400000.0;
    double v = (double)day + x;
    return dbits(v);
}

__attribute__((target("sse2,fpmath=sse"))) static uint64_t whole_bits(int32_t v)
{
    double d = (double)v;
    return dbits(d);
}

uint64_t clock_value(Clock c, int64_t ms)
{
    int64_t day = ms / 86400000, in_day = ms % 86400000;
    if (c == SEC)
        return whole_bits((int32_t)((in_day / 1000) % 60));
    if (c == DAYSEC)
        return whole_bits((int32_t)(in_day / 1000));
    return date_bits((int32_t)day, (uint32_t)in_day);
}

__attribute__((target("sse2,fpmath=sse"))) uint32_t nearest_single(uint64_t d)
{
    uint32_t mx = get_mxcsr();
    set_mxcsr(0x1F80);
    float f = (float)dval(d);
    uint32_t b = fbits(f);
    set_mxcsr(mx);
    return b;
}

__attribute__((target("sse2,fpmath=sse"))) uint64_t widened_single(uint32_t f)
{
    uint32_t mx = get_mxcsr();
    set_mxcsr(0x1F80);
    double d = (double)fval(f);
    uint64_t b = dbits(d);
    set_mxcsr(mx);
    return b;
}

bool double_of_x87(const uint8_t v[10], uint64_t *d)
{
    uint64_t m;
    uint16_t se;
    memcpy(&m, v, 8);
    memcpy(&se, v + 8, 2);
    uint64_t sign = (uint64_t)(se & 0x8000) << 48;
    int e = se & 0x7FFF;
    if (e == 0 && m == 0) {
        *d = sign;
        return true;
    }
    if (!(m >> 63))
        return false;   /* denormal or unnormal extended: no double widens to it */
    if (e == 0x7FFF) {
        if (m & 0x7FF)
            return false;
        *d = sign | 0x7FF0000000000000ull | ((m << 1) >> 12);
        return true;
    }
    int de = e - 16383 + 1023;
    if (de >= 0x7FF)
        return false;
    if (de >= 1) {
        if (m & 0x7FF)
            return false;
        *d = sign | ((uint64_t)de << 52) | ((m << 1) >> 12);
        return true;
    }
    /* a double denormal: m / 2^63 * 2^(e - 16383) = f * 2^-1074 */
    int sh = 11 + (1 - de);   /* bits of m below the denormal's last */
    if (sh >= 64 || (m & ((1ull << sh) - 1)))
        return false;
    *d = sign | (m >> sh);
    return true;
}

void whole_number_text(int32_t v, char out[32])
{
    if (v == 0) {
        snprintf(out, 32, " 0.00000000000000E+000");
        return;
    }
    char d[16];
    snprintf(d, sizeof d, "%ld", (long)(v < 0 ? -(int64_t)v : v));
    size_t n = strlen(d);
    char m[16];
    snprintf(m, sizeof m, "%s%.*s", d + 1, (int)(14 - (n - 1)), "00000000000000");
    snprintf(out, 32, "%c%c.%sE+%03d", v < 0 ? '-' : ' ', d[0], m, (int)n - 1);
}

bool date_text_value(const char *s, double *v)
{
    if (!s || strlen(s) != 22 || s[0] != ' ' || s[2] != '.' || s[17] != 'E' || s[18] != '+')
        return false;
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21})
        if (s[i] < '0' || s[i] > '9')
            return false;
    *v = strtod(s, nullptr);
    return true;
}

const char *args_text(const ExpectedExport &e, const uint64_t *argv, char *buf, size_t n)
{
    size_t at = 0;
    buf[0] = 0;
    for (int i = 0; e.args[i] && at < n; ++i) {
        const char *sep = i ? ", " : "";
        uint64_t a = argv[i];
        int w = 0;
        switch (e.args[i]) {
        case 'i': w = snprintf(buf + at, n - at, "%s%d", sep, (int32_t)a); break;
        case 'd': w = snprintf(buf + at, n - at, "%s0x%016llX (%.17g)", sep, (unsigned long long)a, dval(a)); break;
        case 'f': w = snprintf(buf + at, n - at, "%s0x%08X", sep, (uint32_t)a); break;
        case 't': w = snprintf(buf + at, n - at, "%s\"%s\"", sep, (const char *)(uintptr_t)a); break;
        case 'p':
            w = snprintf(buf + at, n - at, "%s&0x%016llX", sep, (unsigned long long)dbits(*(const double *)(uintptr_t)a));
            break;
        }
        if (w > 0)
            at += (size_t)w;
    }
    return buf;
}
