#include "rawcall.h"

/* cdecl: void raw_call(RawCall *c).  ebx holds c, esi the stack pointer to
   come back to, edi the stack pointer at the call. */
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
    movl %esp, %esi
    movl 16(%ebx), %ecx
    movl 20(%ebx), %edx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  movl %esp, %edi
    movl 4(%ebx), %eax
    movl 8(%ebx), %edx
    movl 12(%ebx), %ecx
    call *(%ebx)
    movl %eax, 28(%ebx)
    movl %edx, 32(%ebx)
    movl %esp, %eax
    subl %edi, %eax
    movl %eax, 48(%ebx)
    cmpl $0, 24(%ebx)
    je 3f
    fstpt 36(%ebx)
3:  subl $28, %esp
    fnstenv (%esp)
    fldenv (%esp)
    movw 8(%esp), %ax
    movw %ax, 52(%ebx)
    movl %esi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
