// The call of an entry point for 64-bit hosts (tests/host64/call.h), and
// raw_call_of() of tests/host/invoke.h, which lays a call out: here the
// arguments and signature of a typed call.
#include "tests/host64/call.h"

#include <stddef.h>

#include <string>

#include "tests/host/invoke.h"

/* The offsets the thunk uses. */
static_assert(offsetof(RawCall, popped) == 60 && offsetof(RawCall, fpu_tags) == 64,
              "RawCall layout");
static_assert(offsetof(RawCall, x87_in) == 72 && offsetof(RawCall, x87_out) == 80,
              "RawCall layout");
static_assert(offsetof(RawCall, df) == 88 && offsetof(RawCall, in_call) == 92 &&
                  offsetof(RawCall, frame) == 96,
              "RawCall layout");

/*
 * raw_call_thunk(a, b, -, c): called through a pointer of the callee's own
 * type, with its arguments (RCX/XMM0, RDX/XMM1) passed on untouched and the
 * RawCall c as a fourth argument (R9), which no entry point has.  Every
 * register the convention keeps (RBX, RBP, RSI, RDI, R12 to R15, XMM6 to
 * XMM15) is saved in the thunk's frame, so that the way out, entered with
 * RBX = c anywhere in the callee, can put them all back.  RDI holds the
 * stack pointer at the call; RAX and XMM0 carry the result back.
 */
extern "C" void raw_call_thunk(void);
__asm__(R"(
    .text
    .globl raw_call_thunk
    .def raw_call_thunk; .scl 2; .type 32; .endef
    .seh_proc raw_call_thunk
raw_call_thunk:
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $200, %rsp
    .seh_stackalloc 200
    movups %xmm6, 32(%rsp)
    .seh_savexmm %xmm6, 32
    movups %xmm7, 48(%rsp)
    .seh_savexmm %xmm7, 48
    movups %xmm8, 64(%rsp)
    .seh_savexmm %xmm8, 64
    movups %xmm9, 80(%rsp)
    .seh_savexmm %xmm9, 80
    movups %xmm10, 96(%rsp)
    .seh_savexmm %xmm10, 96
    movups %xmm11, 112(%rsp)
    .seh_savexmm %xmm11, 112
    movups %xmm12, 128(%rsp)
    .seh_savexmm %xmm12, 128
    movups %xmm13, 144(%rsp)
    .seh_savexmm %xmm13, 144
    movups %xmm14, 160(%rsp)
    .seh_savexmm %xmm14, 160
    movups %xmm15, 176(%rsp)
    .seh_savexmm %xmm15, 176
    .seh_endprologue
    movq %r9, %rbx
    movq %rsp, 96(%rbx)
    movq 72(%rbx), %rax
    testq %rax, %rax
    jz 1f
    frstor (%rax)
1:  movq %rsp, %rdi
    movl $1, 92(%rbx)
    cmpl $0, 88(%rbx)
    je 2f
    std
2:  call *(%rbx)
    cmpl $0, 88(%rbx)
    je 3f
    cld
3:  movl $0, 92(%rbx)
    movq %rsp, %rsi
    subq %rdi, %rsi
    movl %esi, 60(%rbx)
    movq %rdi, %rsp
    movq 80(%rbx), %rsi
    testq %rsi, %rsi
    jz 4f
    fnsave (%rsi)
    jmp raw_call_leave
4:  fnstenv (%rsp)
    fldenv (%rsp)
    movw 8(%rsp), %si
    movw %si, 64(%rbx)
    jmp raw_call_leave
    .seh_endproc

    .globl raw_call_way_out
raw_call_way_out:
    cld
    movl $0, 92(%rbx)
    movq 96(%rbx), %rsp
    movq 80(%rbx), %rax
    testq %rax, %rax
    jz raw_call_leave
    fnsave (%rax)
raw_call_leave:
    movups 32(%rsp), %xmm6
    movups 48(%rsp), %xmm7
    movups 64(%rsp), %xmm8
    movups 80(%rsp), %xmm9
    movups 96(%rsp), %xmm10
    movups 112(%rsp), %xmm11
    movups 128(%rsp), %xmm12
    movups 144(%rsp), %xmm13
    movups 160(%rsp), %xmm14
    movups 176(%rsp), %xmm15
    addq $200, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbp
    popq %rbx
    ret
)");

namespace {

/* One argument as its declared type: the bits as they are. */
int32_t as_int(uint64_t v) { return (int32_t)(uint32_t)v; }
double as_double(uint64_t v) { return dval(v); }
float as_float(uint64_t v) { return fval((uint32_t)v); }
const void *as_pointer(uint64_t v) { return (const void *)(uintptr_t)v; }

/* The call through a pointer of the callee's type. */
template <class R, class A, class B> R typed(RawCall *c, A a, B b)
{
    return ((R(*)(A, B, int64_t, RawCall *))(void *)raw_call_thunk)(a, b, 0, c);
}

template <class R> R call_as(RawCall *c)
{
    const uint64_t *v = c->argv;
    const std::string s = c->args;
    if (s == "")
        return typed<R>(c, (int64_t)0, (int64_t)0);
    if (s == "i")
        return typed<R>(c, as_int(v[0]), (int64_t)0);
    if (s == "d")
        return typed<R>(c, as_double(v[0]), (int64_t)0);
    if (s == "t")
        return typed<R>(c, (const char *)as_pointer(v[0]), (int64_t)0);
    if (s == "ii")
        return typed<R>(c, as_int(v[0]), as_int(v[1]));
    if (s == "id")
        return typed<R>(c, as_int(v[0]), as_double(v[1]));
    if (s == "if")
        return typed<R>(c, as_int(v[0]), as_float(v[1]));
    if (s == "ip")
        return typed<R>(c, as_int(v[0]), (const double *)as_pointer(v[1]));
    if (s == "dd")
        return typed<R>(c, as_double(v[0]), as_double(v[1]));
    if (s == "tt")
        return typed<R>(c, (const char *)as_pointer(v[0]), (const char *)as_pointer(v[1]));
    CHECK(0, "no typed call for the arguments \"%s\"", c->args);
    return R();
}

/* A single's bits as a double's, exactly, a signalling NaN kept: integer
   instructions only, which no MXCSR setting touches. */
uint64_t double_of_single(uint32_t f)
{
    uint64_t sign = (uint64_t)(f >> 31) << 63;
    uint32_t e = (f >> 23) & 0xFF, m = f & 0x7FFFFF;
    if (e == 0xFF)
        return sign | 0x7FF0000000000000ull | (uint64_t)m << 29;
    if (e == 0) {
        if (!m)
            return sign;
        int k = 0; /* a denormal: normalised */
        while (!(m & 0x800000)) {
            m <<= 1;
            ++k;
        }
        return sign | (uint64_t)(1023 - 126 - k) << 52 | (uint64_t)(m & 0x7FFFFF) << 29;
    }
    return sign | (uint64_t)(e - 127 + 1023) << 52 | (uint64_t)m << 29;
}

}   // namespace

void raw_call(RawCall *c)
{
    switch (c->result) {
    case 'i': c->out_eax = (uint32_t)call_as<int32_t>(c); break;
    case 'd': {
        double r = call_as<double>(c);
        extended_of_double(dbits(r), c->st0);
        break;
    }
    case 'f': {
        float r = call_as<float>(c);
        extended_of_double(double_of_single(fbits(r)), c->st0);
        break;
    }
    default: c->out_eax = (uintptr_t)call_as<const void *>(c); break;
    }
}

RawCall raw_call_of(const void *fn, const ExpectedExport &e, const uint64_t *argv, uint32_t *)
{
    RawCall c;
    memset(&c, 0, sizeof c);
    c.fn = fn;
    c.args = e.args;
    c.result = e.result;
    for (int i = 0; e.args[i] && i < 2; ++i)
        c.argv[i] = argv[i];
    return c;
}
