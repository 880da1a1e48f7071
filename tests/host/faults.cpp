/*
 * Keeps a test running through floating-point exceptions and touches of a guard page, by vectored
 * handlers that record the fault, remove its cause and resume the faulting instruction. The two
 * halves are independent, each with its own handler and its own global record. A guard page is
 * opened, armed again before each new measurement, and closed.
 */
#include "tests/host/faults.h"

volatile LONG g_fp_faults;
volatile DWORD g_fp_fault_code, g_fp_fault_thread;
void *volatile g_fp_fault_at;

static bool is_fp_code(DWORD code)
{
    switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case 0xC00002B4 /* multiple faults */:
    case 0xC00002B5 /* multiple traps */: return true;
    }
    return false;
}

/* Every exception masked and every flag cleared, in both images of the
   floating-point state that a context may carry. */
static void mask_all(CONTEXT *c)
{
#if defined(__x86_64__)
    c->FltSave.ControlWord |= 0x3F;
    // Clears the exception flags, stack fault, error summary and busy bits, but keeps the stack
    // top and condition codes, which the resumed code still needs.
    c->FltSave.StatusWord &= ~0x80FFu;
    c->FltSave.MxCsr = (c->FltSave.MxCsr | 0x1F80) & ~0x3Fu;
    c->MxCsr = c->FltSave.MxCsr;
#else
    c->FloatSave.ControlWord |= 0x3F;
    c->FloatSave.StatusWord &= ~0x80FFu;
    // The FXSAVE image is present only when the flags say so; it is changed along with FloatSave
    // so that the two agree whichever is restored.
    if ((c->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
        BYTE *fx = c->ExtendedRegisters; /* FXSAVE image */
        uint16_t fcw, fsw;
        uint32_t mx;
        memcpy(&fcw, fx + 0, 2);
        memcpy(&fsw, fx + 2, 2);
        memcpy(&mx, fx + 24, 4);
        fcw |= 0x3F;
        fsw &= (uint16_t)~0x80FFu;
        // With divide-by-zero unmasked and flagged, 0x1D84 becomes 0x1F84, then 0x1F80; rounding
        // bits stay as they were.
        mx = (mx | 0x1F80) & ~0x3Fu;
        memcpy(fx + 0, &fcw, 2);
        memcpy(fx + 2, &fsw, 2);
        memcpy(fx + 24, &mx, 4);
    }
#endif
}

bool fix_fp_fault(EXCEPTION_POINTERS *x)
{
    const EXCEPTION_RECORD *r = x->ExceptionRecord;
    if (!is_fp_code(r->ExceptionCode))
        return false;
    InterlockedIncrement(&g_fp_faults);
    g_fp_fault_code = r->ExceptionCode;
    g_fp_fault_at = r->ExceptionAddress;
    g_fp_fault_thread = GetCurrentThreadId();
    mask_all(x->ContextRecord);
    return true;
}

static LONG CALLBACK fp_handler(EXCEPTION_POINTERS *x)
{
    return fix_fp_fault(x) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

static PVOID g_fp_handler;

void fp_faults_watch(void) { g_fp_handler = AddVectoredExceptionHandler(1, fp_handler); }
void fp_faults_unwatch(void) { RemoveVectoredExceptionHandler(g_fp_handler); }

/* ------------------------------------------------------------------ */

static BYTE *volatile g_guard;
static DWORD g_guard_size;
static volatile LONG g_guard_reads;
static volatile uintptr_t g_guard_offset;

static LONG CALLBACK guard_handler(EXCEPTION_POINTERS *x)
{
    const EXCEPTION_RECORD *r = x->ExceptionRecord;
    BYTE *guard = g_guard;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2 || !guard)
        return EXCEPTION_CONTINUE_SEARCH;
    // For an access violation, the second parameter is the address touched.
    uintptr_t a = (uintptr_t)r->ExceptionInformation[1];
    if (a < (uintptr_t)guard || a >= (uintptr_t)guard + g_guard_size)
        return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&g_guard_reads);
    g_guard_offset = a - (uintptr_t)guard;
    DWORD old;
    // The instruction is run again and now succeeds. Later touches raise no fault, so they are not
    // counted until guard_page_arm closes the page again.
    VirtualProtect(guard, g_guard_size, PAGE_READWRITE, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}

bool guard_page_open(GuardPage *g)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    g->handler = nullptr;
    g->size = si.dwPageSize;
    // One allocation makes the two pages adjacent: a text ending at the end of the first page is
    // overrun at guard offset 0.
    g->page = (BYTE *)VirtualAlloc(nullptr, 2 * g->size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!g->page)
        return false;
    g->guard = g->page + g->size;
    g_guard_size = g->size;
    // The handler reads these globals, so they are set before it is registered and before the page
    // is closed.
    g_guard = g->guard;
    g->handler = AddVectoredExceptionHandler(1, guard_handler);
    guard_page_arm(g);
    return true;
}

void guard_page_close(GuardPage *g)
{
    RemoveVectoredExceptionHandler(g->handler);
    g_guard = nullptr;
    VirtualFree(g->page, 0, MEM_RELEASE);
}

void guard_page_arm(GuardPage *g)
{
    DWORD old;
    // The page must be opened before it is cleared, or the memset itself would fault and be
    // counted.
    VirtualProtect(g->guard, g->size, PAGE_READWRITE, &old);
    memset(g->guard, 0, g->size);
    VirtualProtect(g->guard, g->size, PAGE_NOACCESS, &old);
    g_guard_reads = 0;
}

LONG guard_page_reads(uintptr_t *offset)
{
    // Arming does not reset the offset, so it means something only when the count returned is not
    // 0.
    if (offset)
        *offset = g_guard_offset;
    return g_guard_reads;
}
