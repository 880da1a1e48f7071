#include "probe/rawcall.h"

#include <stddef.h>

/* The offsets the trampoline uses. */
static_assert(offsetof(RawCall, fp_result) == 24 && offsetof(RawCall, st0) == 36, "RawCall layout");
static_assert(offsetof(RawCall, popped) == 48 && offsetof(RawCall, fpu_tags) == 52,
              "RawCall layout");
static_assert(offsetof(RawCall, x87_in) == 56 && offsetof(RawCall, x87_out) == 60,
              "RawCall layout");
static_assert(offsetof(RawCall, df) == 64 && offsetof(RawCall, in_call) == 68, "RawCall layout");
static_assert(offsetof(RawCall, frame) == 72, "RawCall layout");

/* cdecl: void raw_call(RawCall *c).  ebx holds c, esi the stack pointer to
   come back to, edi the stack pointer at the call.  The way out is entered
   with ebx = c, anywhere in the callee: it takes the stack back to the
   trampoline's own frame. */
__asm__(R"(
    .text
    .globl _raw_call
_raw_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ebx
    movl %esp, 72(%ebx)
    movl %esp, %esi
    movl 16(%ebx), %ecx
    movl 20(%ebx), %edx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  movl %esp, %edi
    movl 56(%ebx), %eax
    testl %eax, %eax
    jz 3f
    frstor (%eax)
3:  movl 4(%ebx), %eax
    movl 8(%ebx), %edx
    movl 12(%ebx), %ecx
    movl $1, 68(%ebx)
    cmpl $0, 64(%ebx)
    je 4f
    std
4:  call *(%ebx)
    cmpl $0, 64(%ebx)
    je 5f
    cld
5:  movl $0, 68(%ebx)
    movl %eax, 28(%ebx)
    movl %edx, 32(%ebx)
    movl %esp, %eax
    subl %edi, %eax
    movl %eax, 48(%ebx)
    movl 60(%ebx), %eax
    testl %eax, %eax
    jz 6f
    fnsave (%eax)
    jmp 8f
6:  cmpl $0, 24(%ebx)
    je 7f
    fstpt 36(%ebx)
7:  subl $28, %esp
    fnstenv (%esp)
    fldenv (%esp)
    movw 8(%esp), %ax
    movw %ax, 52(%ebx)
8:  movl %esi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _raw_call_way_out
_raw_call_way_out:
    cld
    movl $0, 68(%ebx)
    movl 72(%ebx), %esp
    movl 60(%ebx), %eax
    testl %eax, %eax
    jz 1f
    fnsave (%eax)
1:  popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
