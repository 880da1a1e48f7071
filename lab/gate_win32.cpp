/*
 * The lab DLL's gate.  Every exported name is the entry point's own code
 * (exports/entries.cpp, built with FANTOMIO_LAB), which begins with two
 * one-byte NOPs and has 32 bytes of NOPs before it, and each row has a
 * way into the gate here:
 *
 *     _x_<name> - 5:    jmp  _lab_into_<name>   written once, when the lab
 *                                               first has work
 *     _x_<name>:        nop; nop                no setting: straight on
 *                       ...the entry point
 *     _lab_into_<name>: [to _lab_lean_<name>    the row's lean way, where it
 *                        if its calls are not   has one (below)
 *                        logged and DF is clear]
 *                       pushl $<row>
 *                       jmp  _lab_gate
 *
 * and while the lab has work, the two NOPs are a short jump to _x_<name>
 * - 5 (the hot-patch of Windows' own DLLs), rewritten in one 2-byte store.
 * The gate calls the entry point past them.  With nothing to do the lab
 * costs two NOPs a call: measured against the DLL (bench/lab_bench.cpp)
 * no slower than the entry point called past them.  A thunk of a direct
 * jump before each entry point, its displacement rewritten, cost 0.3 to
 * 0.6 ns a call on calls of 2 to 4 ns (ea(3), stdead(3), pead(3)), up to
 * 1.14 times the DLL.
 *
 * _lab_gate keeps the host's registers, flags and stack as they came: it
 * saves the registers, saves the whole x87 and SSE state with FXSAVE for
 * a logged call (which changes nothing), lets the row's enter step read
 * the arguments and copy the stack ones, calls the entry point with the
 * host's own EAX, EDX, ECX, direction flag and stack words, keeps what it
 * returns (EAX, or ST(0)), lets the row's leave step log and publish,
 * and returns to the host removing what the entry point removed.  A
 * floating-point result, an exact double or
 * single, is read by an FST of its own format where the host masks the
 * invalid operation and underflow (the store then raises nothing); else
 * by an FSTP and FLD of its 80 bits, unless an invalid operation that the
 * host unmasks is pending (a host that held the whole x87 stack, whose
 * result overflowed it), which the FSTP would raise in the DLL where the
 * host's next instruction would: the result is then left unread.  The
 * lab's own code runs with the direction flag clear and never touches
 * the x87 or the MXCSR.
 */
#include <windows.h>

#include "exports/conventions.h"
#include "exports/table.h"
#include "fp/ieee.h"
#include "fp/move8.h"
#include "lab/call.h"

const char lab::PLATFORM[] = "win32";

/* The host's registers and stack as _lab_gate saved them. */
struct Frame {
    uint32_t eax, edx, ecx, edi, esi, ebx, ebp, flags, row, ret;
    uint32_t stack[4]; /* the stack arguments, nearest the return address first */
};
static_assert(offsetof(Frame, flags) == 28 && offsetof(Frame, row) == 32 &&
                  offsetof(Frame, ret) == 36 && offsetof(Frame, stack) == 40,
              "the gate's frame");

// clang-format off
#define LAB_STR_(x) #x
#define LAB_STR(x) LAB_STR_(x)
#define LAB_RECORD_SPACE 1536
// clang-format on
static_assert(sizeof(lab::Record) + 15 <= LAB_RECORD_SPACE, "the gate's room for a Record");

/* The entry points' own code. */
#define FANTOMIO_E(shape, fam, name, stem, o, so)                                                  \
    extern "C" void lab_inner_##name(void) __asm__("_x_" #name);
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E

namespace {

const void *const INNER[] = {
#define FANTOMIO_E(shape, fam, name, stem, o, so) (const void *)&lab_inner_##name,
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

/* The bits of a double or a single that ST(0) holds exactly. */
uint64_t f64_of_x87(const uint8_t v[10])
{
    uint64_t m;
    uint16_t se;
    __builtin_memcpy(&m, v, 8);
    __builtin_memcpy(&se, v + 8, 2);
    uint64_t sign = (uint64_t)(se >> 15) << 63;
    int e = se & 0x7FFF;
    if (e == 0 && m == 0)
        return sign;
    if (e == 0x7FFF)
        return sign | F64_INF | ((m << 1) >> 12) | ((m << 1) >> 12 ? 0 : (m << 1) ? 1 : 0);
    int u = e - 16383;
    if (u >= -1022)
        return sign | (uint64_t)(u + 1023) << 52 | ((m << 1) >> 12);
    int s = -1011 - u;
    return sign | (s < 64 ? m >> s : 0);
}
uint32_t f32_of_x87(const uint8_t v[10])
{
    uint64_t m;
    uint16_t se;
    __builtin_memcpy(&m, v, 8);
    __builtin_memcpy(&se, v + 8, 2);
    uint32_t sign = (uint32_t)(se >> 15) << 31;
    int e = se & 0x7FFF;
    if (e == 0 && m == 0)
        return sign;
    uint32_t frac = (uint32_t)((m << 1) >> 41);
    if (e == 0x7FFF)
        return sign | 0x7F800000u | frac | (!frac && (m << 1) ? 1 : 0);
    int u = e - 16383;
    if (u >= -126)
        return sign | (uint32_t)(u + 127) << 23 | frac;
    int s = -86 - u;
    return sign | (s < 64 ? (uint32_t)(m >> s) : 0);
}

}   // namespace

namespace {

/* Before the call: the row's arguments from where its family puts them,
   the host's state. */
template <int ROW> __attribute__((regparm(2))) void enter_row(const Frame *f, lab::Record *r)
{
    const lab::Plan &p = lab::PLANS.p[ROW];
    r->target = (const uint8_t *)INNER[ROW] + 2; /* past the bytes the gate rewrites */
    r->fp_result = p.fp_result ? (uint32_t)table_view::EXPORTS[ROW].result : 0;
    r->logged = lab_logged[ROW];
    r->has_state = true;
    r->df = (uint8_t)(f->flags >> 10 & 1);
    if (r->logged) { /* FXSAVE at entry: control, status, abridged tags, MXCSR */
        __builtin_memcpy(&r->cw, r->fx, 2);
        __builtin_memcpy(&r->sw, r->fx + 2, 2);
        __builtin_memcpy(&r->mxcsr, r->fx + 24, 4);
        r->x87_used = (uint8_t)__builtin_popcount(r->fx[4]);
    } else {
        /* Unlogged: the status word alone (the control word and the MXCSR
           are only logged), stored from AX (to memory, 1 ns a call
           more).  The stack's top is 0 when it is empty; only then is it
           sure without the tags. */
        __asm__ volatile("fnstsw %0" : "=a"(r->sw));
        r->x87_used = 0;
        if (__builtin_expect(r->sw & 0x3800, 0)) {
            __asm__ volatile("fxsave %0" : "=m"(r->fx));
            r->x87_used = (uint8_t)__builtin_popcount(r->fx[4]);
        }
    }
    /* Each argument's raw word; the stack ones copied for the call into
       the 16 bytes below the Record (16-aligned, as a compiler's caller
       leaves them), a double in one 8-byte move (the entry point's load of
       it would wait for two 4-byte stores). */
    const uint32_t regs[3] = {f->eax, f->edx, f->ecx};
    uint32_t *words = (uint32_t *)r - 4;
#pragma GCC unroll 2
    for (int i = 0; i < p.nargs; i++) {
        int w = p.where[i];
        if (w < 0) {
            r->args[i].raw = regs[-1 - w];
        } else if (p.size[i] == 8) {
            copy8((f64 *)(words + w), (const f64 *)(f->stack + w));
            r->args[i].raw = (uint64_t)f->stack[w + 1] << 32 | f->stack[w];
        } else {
            words[w] = f->stack[w];
            r->args[i].raw = f->stack[w];
        }
    }
    lab::begin_call(*r, ROW);
}

/* After the call: the result from EAX or ST(0). */
template <int ROW> __attribute__((regparm(2))) void leave_row(const Frame *, lab::Record *r)
{
    constexpr char kind = table_view::EXPORTS[ROW].result;
    if (kind == 'd' || kind == 'f') {
        if (__builtin_expect(r->st0_form == 8, 1)) {
            uint64_t b = 0;
            __builtin_memcpy(&b, r->st0, kind == 'd' ? 8 : 4);
            r->result = b;
        } else if (r->st0_form == 10) {
            r->result = kind == 'd' ? f64_of_x87(r->st0) : f32_of_x87(r->st0);
        } else { /* unread: the indefinite NaN, which such a host finds there */
            r->result = kind == 'd' ? 0xFFF8000000000000ull : 0xFFC00000u;
        }
    } else {
        r->result = r->eax;
    }
    lab::end_call(*r, ROW);
}

/* The steps take the Frame in EAX and the Record in EDX. */
typedef void (*Step)(const Frame *, lab::Record *) __attribute__((regparm(2)));
template <int... I> struct Steps {
    static constexpr Step enter[] = {enter_row<I>...};
    static constexpr Step leave[] = {leave_row<I>...};
};
template <int... I> Steps<I...> steps_of(lab::Rows<I...>);
using AllSteps = decltype(steps_of(lab::MakeRows<table_view::EXPORT_COUNT>::type{}));

}   // namespace

/* The gate's steps, by row. */
extern "C" const Step *const lab_enter_steps = AllSteps::enter;
extern "C" const Step *const lab_leave_steps = AllSteps::leave;

/* Load and unload: a DLL whose settings are refused fails its load. */
extern "C" BOOL WINAPI LabEntry(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        return lab::load();
    if (reason == DLL_PROCESS_DETACH)
        lab::unload();
    return TRUE;
}

// clang-format off
__asm__(
    ".text\n"
    ".p2align 4\n"
    "_lab_gate:\n\t"
    "pushfl\n\t"
    "pushl %ebp\n\t"
    "pushl %ebx\n\t"
    "pushl %esi\n\t"
    "pushl %edi\n\t"
    "pushl %ecx\n\t"
    "pushl %edx\n\t"
    "pushl %eax\n\t"
    "movl %esp, %ebx\n\t"                     /* the Frame */
    "testl $0x400, 28(%ebx)\n\t"
    "jz 1f\n\t"
    "cld\n"
    "1:\n\t"
    "leal -" LAB_STR(LAB_RECORD_SPACE) "(%esp), %esi\n\t"
    "andl $-16, %esi\n\t"                     /* the Record, and below it */
    "leal -16(%esi), %esp\n\t"                /* the call's stack words */
    "movl 32(%ebx), %eax\n\t"
    "cmpb $0, _lab_logged(%eax)\n\t"
    "je 2f\n\t"
    "fxsave (%esi)\n"
    "2:\n\t"
    "movl 32(%ebx), %ecx\n\t"
    "movl %ebx, %eax\n\t"
    "movl %esi, %edx\n\t"
    "movl _lab_enter_steps, %edi\n\t"
    "call *(%edi,%ecx,4)\n\t"
    "leal -16(%esi), %esp\n\t"                /* the host's words, copied */
    "movl %esp, %edi\n\t"
    "testl $0x400, 28(%ebx)\n\t"
    "jz 5f\n\t"
    "std\n"
    "5:\n\t"
    "movl 0(%ebx), %eax\n\t"
    "movl 4(%ebx), %edx\n\t"
    "movl 8(%ebx), %ecx\n\t"
    "call *" LAB_STR(LAB_RECORD_TARGET) "(%esi)\n\t"
    "movl %eax, " LAB_STR(LAB_RECORD_EAX) "(%esi)\n\t"
    "movl %esp, %eax\n\t"
    "subl %edi, %eax\n\t"
    "movl %eax, " LAB_STR(LAB_RECORD_POPPED) "(%esi)\n\t"
    "testl $0x400, 28(%ebx)\n\t"
    "jz 6f\n\t"
    "cld\n"
    "6:\n\t"
    "movl " LAB_STR(LAB_RECORD_FP_RESULT) "(%esi), %edx\n\t"
    "testl %edx, %edx\n\t"
    "je 7f\n\t"
    "fnstcw " LAB_STR(LAB_RECORD_ST0_FORM) "(%esi)\n\t"
    "movzwl " LAB_STR(LAB_RECORD_ST0_FORM) "(%esi), %eax\n\t"
    "movw $8, " LAB_STR(LAB_RECORD_ST0_FORM) "(%esi)\n\t"
    "andl $0x11, %eax\n\t"
    "cmpl $0x11, %eax\n\t"                  /* invalid and underflow masked: */
    "jne 8f\n\t"
    "cmpl $0x66, %edx\n\t"                  /* an exact single or double, stored as */
    "je 9f\n\t"                             /* such, raises nothing */
    "fstl " LAB_STR(LAB_RECORD_ST0) "(%esi)\n\t"
    "jmp 7f\n"
    "9:\n\t"
    "fsts " LAB_STR(LAB_RECORD_ST0) "(%esi)\n\t"
    "jmp 7f\n"
    "8:\n\t"
    "movw $10, " LAB_STR(LAB_RECORD_ST0_FORM) "(%esi)\n\t"
    "testb $1, %al\n\t"                     /* the invalid operation unmasked: */
    "jnz 10f\n\t"
    "fnstsw %ax\n\t"                        /* is one pending? */
    "testb $0x80, %al\n\t"
    "jz 10f\n\t"
    "movw $0, " LAB_STR(LAB_RECORD_ST0_FORM) "(%esi)\n\t"
    "jmp 7f\n"
    "10:\n\t"
    "fstpt " LAB_STR(LAB_RECORD_ST0) "(%esi)\n\t"
    "fldt " LAB_STR(LAB_RECORD_ST0) "(%esi)\n"
    "7:\n\t"
    "movl %esi, %esp\n\t"
    "movl 32(%ebx), %ecx\n\t"
    "movl %ebx, %eax\n\t"
    "movl %esi, %edx\n\t"
    "movl _lab_leave_steps, %edi\n\t"
    "call *(%edi,%ecx,4)\n\t"
    "movl " LAB_STR(LAB_RECORD_POPPED) "(%esi), %ecx\n\t"
    "movl " LAB_STR(LAB_RECORD_EAX) "(%esi), %eax\n\t"
    "testl $0x400, 28(%ebx)\n\t"
    "jz 8f\n\t"
    "std\n"
    "8:\n\t"
    "movl 36(%ebx), %edx\n\t"                 /* the return address */
    "leal 40(%ebx,%ecx), %ecx\n\t"            /* the host's stack after the return */
    "movl %edx, -4(%ecx)\n\t"
    "movl 12(%ebx), %edi\n\t"
    "movl 16(%ebx), %esi\n\t"
    "movl 24(%ebx), %ebp\n\t"
    "movl 20(%ebx), %ebx\n\t"
    "leal -4(%ecx), %esp\n\t"
    "ret\n");
// clang-format on

/* ---- The lean way --------------------------------------------------------------- */

/*
 * An unlogged call of an entry point whose result is no floating-point
 * one, from a host whose direction flag is clear, needs of the host's
 * state only its x87 status word: it goes through a function of the entry
 * point's own convention and parameters, which reads the status word,
 * does the call's work around a plain call of the entry point, and lets
 * the compiler pass the arguments on and remove them as the convention
 * says.  The gate's saving and restoring of every register and flag, its
 * copy of the stack words and its measure of the bytes popped are for the
 * logged calls, the floating-point results and the careless hosts.  A
 * double argument passes as two words, moved in integer registers: the
 * lean way has no x87 or SSE instruction of its own.  With the view on,
 * ea(3), stdea(3), _cea(3) and pead(3) cost 8.4 to 10 ns more than in
 * the DLL this way, 13.4 to 16.5 ns through the gate.
 */
namespace {

struct DoubleWords { /* a double argument, 8 bytes on the stack */
    uint32_t lo, hi;
};
inline uint64_t raw_of(int32_t v) { return (uint32_t)v; }
inline uint64_t raw_of(const void *p) { return (uintptr_t)p; }
inline uint64_t raw_of(DoubleWords d) { return (uint64_t)d.hi << 32 | d.lo; }

/* The x87 registers in use, from their tags, where the stack's top is not
   0 (as enter_row() reads them). */
__attribute__((noinline, cold)) uint8_t x87_in_use()
{
    alignas(16) uint8_t fx[512];
    __asm__ volatile("fxsave %0" : "=m"(fx));
    return (uint8_t)__builtin_popcount(fx[4]);
}

__attribute__((always_inline)) inline void lean_state(lab::Record &r)
{
    r.logged = false;
    r.has_state = true;
    r.df = 0;
    __asm__ volatile("fnstsw %0" : "=a"(r.sw));
    r.x87_used = __builtin_expect(r.sw & 0x3800, 0) ? x87_in_use() : 0;
}

}   // namespace

/* Each shape's result, parameters, arguments passed on, and their raw
   words; none for the floating-point results, which take the gate. */
// clang-format off
#define LAB_LEAN_I_I   1, int32_t,      (int32_t a),                    (a),    raw_of(a), 0
#define LAB_LEAN_T_I   1, const char *, (int32_t a),                    (a),    raw_of(a), 0
#define LAB_LEAN_I_II  1, int32_t,      (int32_t a, int32_t b),         (a, b), raw_of(a), raw_of(b)
#define LAB_LEAN_T_V   1, const char *, (void),                         (),     0,         0
#define LAB_LEAN_T_D   1, const char *, (DoubleWords a),                (a),    raw_of(a), 0
#define LAB_LEAN_PD_I  1, double *,     (int32_t a),                    (a),    raw_of(a), 0
#define LAB_LEAN_PD_IP 1, double *,     (int32_t a, const double *b),   (a, b), raw_of(a), raw_of(b)
#define LAB_LEAN_PS_I  1, float *,      (int32_t a),                    (a),    raw_of(a), 0
#define LAB_LEAN_V_T   1, const char *, (const char *a),                (a),    raw_of(a), 0
#define LAB_LEAN_N_T   1, const char *, (const char *a),                (a),    raw_of(a), 0
#define LAB_LEAN_V_TT  1, const char *, (const char *a, const char *b), (a, b), raw_of(a), raw_of(b)
#define LAB_LEAN_D_I   0
#define LAB_LEAN_D_ID  0
#define LAB_LEAN_D_D   0
#define LAB_LEAN_D_DD  0
#define LAB_LEAN_S_I   0
#define LAB_LEAN_S_IS  0
// clang-format on
#define LAB_LEANS(shape) LAB_FIRST_(LAB_LEAN_##shape, 0)
#define LAB_FIRST_(...) LAB_FIRST__(__VA_ARGS__)
#define LAB_FIRST__(first, ...) first

#define LAB_LEAN(shape, fam, name) LAB_LEAN_IF_(LAB_LEANS(shape), shape, fam, name)
#define LAB_LEAN_IF_(on, shape, fam, name) LAB_LEAN_IF__(on, shape, fam, name)
#define LAB_LEAN_IF__(on, shape, fam, name) LAB_LEAN_##on(shape, fam, name)
#define LAB_LEAN_0(shape, fam, name)
#define LAB_LEAN_1(shape, fam, name) LAB_LEAN_FN_(fam(shape), name, LAB_LEAN_##shape)
#define LAB_LEAN_FN_(cc, name, ...) LAB_LEAN_FN__(cc, name, __VA_ARGS__)
#define LAB_LEAN_FN__(cc, name, on, ret, params, pass, raw0, raw1)                                 \
    extern "C" CC_##cc ret lab_lean_##name params __asm__("_lab_lean_" #name);                     \
    extern "C" CC_##cc ret lab_lean_##name params                                                  \
    {                                                                                              \
        constexpr int ROW = lab::row_of(#name);                                                    \
        typedef ret(CC_##cc *Inner) params;                                                        \
        lab::Record r;                                                                             \
        lean_state(r);                                                                             \
        r.args[0].raw = raw0;                                                                      \
        r.args[1].raw = raw1;                                                                      \
        lab::begin_call(r, ROW);                                                                   \
        ret v = ((Inner)((const char *)INNER[ROW] + 2)) pass;                                      \
        r.result = raw_of(v);                                                                      \
        lab::end_call(r, ROW);                                                                     \
        return v;                                                                                  \
    }
#define FANTOMIO_E(shape, fam, name, stem, o, so) LAB_LEAN(shape, fam, name)
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E

/* The ways in, one a row, numbered in the table's order: the lean way
   where the row has one, its calls are not logged and the host's
   direction flag is clear; else the gate, with the row pushed. */
__asm__(".set lab_row_base, " LAB_STR(__COUNTER__));
// clang-format off
#define LAB_INTO(name, n, lean)                                              \
    __asm__(".text\n"                                                        \
            "_lab_into_" #name ":\n\t"                                       \
            ".if " LAB_STR(lean) "\n\t"                                      \
            "pushfl\n\t"                                                     \
            "testl $0x400, (%esp)\n\t"                                       \
            "leal 4(%esp), %esp\n\t"                                         \
            "jnz 1f\n\t"                                                     \
            "cmpb $0, _lab_logged + " LAB_STR(n) " - lab_row_base - 1\n\t"   \
            "je _lab_lean_" #name "\n"                                       \
            "1:\n\t"                                                         \
            ".endif\n\t"                                                     \
            "pushl $(" LAB_STR(n) " - lab_row_base - 1)\n\t"                 \
            "jmp _lab_gate\n");
// clang-format on
#define FANTOMIO_E(shape, fam, name, stem, o, so) LAB_INTO(name, __COUNTER__, LAB_LEANS(shape))
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E

#define FANTOMIO_E(shape, fam, name, stem, o, so)                                                  \
    extern "C" void lab_into_##name(void) __asm__("_lab_into_" #name);
FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E

namespace {

const void *const INTO[] = {
#define FANTOMIO_E(shape, fam, name, stem, o, so) (const void *)&lab_into_##name,
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};

/* The entry's two bytes: straight on, or a short jump to entry - 5.  A
   thread that ran the first NOP as they changed runs 0xF9, STC, which no
   entry point reads. */
const uint8_t NOPS[2] = {0x90, 0x90}, BACK[2] = {0xEB, 0xF9};

}   // namespace

bool lab::gate_switch(bool on)
{
    static bool now, ways; /* as assembled: straight on, no way in written */
    if (on == now)
        return true;
    const uint8_t *was_there = now ? BACK : NOPS;
    uint8_t *low = (uint8_t *)INNER[0], *high = low;
    for (const void *e : INNER) {
        uint8_t *t = (uint8_t *)e;
        if (t[0] != was_there[0] || t[1] != was_there[1])
            return false; /* not entry points built for this gate */
        low = t < low ? t : low;
        high = t > high ? t : high;
    }
    low -= 5;
    DWORD was;
    if (!VirtualProtect(low, (SIZE_T)(high + 2 - low), PAGE_EXECUTE_READWRITE, &was))
        return false;
    if (!ways) {
        for (int r = 0; r < table_view::EXPORT_COUNT; r++) {
            uint8_t *t = (uint8_t *)INNER[r] - 5;
            int32_t d = (int32_t)((const uint8_t *)INTO[r] - (t + 5));
            t[0] = 0xE9;
            __builtin_memcpy(t + 1, &d, 4);
        }
        ways = true;
    }
    now = on;
    /* The two bytes in one store. */
    for (const void *e : INNER) {
        uint16_t v;
        __builtin_memcpy(&v, on ? BACK : NOPS, 2);
        __atomic_store_n((uint16_t *)e, v, __ATOMIC_RELEASE);
    }
    VirtualProtect(low, (SIZE_T)(high + 2 - low), was, &was);
    FlushInstructionCache(GetCurrentProcess(), low, (SIZE_T)(high + 2 - low));
    return true;
}
