#include "harness.h"

#include <stdlib.h>

int g_passed, g_failed;
const char *g_context = "";

HMODULE load_fantomio(void)
{
    const char *path = getenv("FANTOMIO_DLL");
    HMODULE h = LoadLibraryA(path ? path : "FANTOMIO.dll");
    CHECK(h != NULL, "LoadLibrary(%s) failed: %lu", path ? path : "FANTOMIO.dll", GetLastError());
    if (!h) {
        report("load");
        exit(1);
    }
    return h;
}

void *entry(HMODULE dll, const char *name)
{
    void *p = (void *)GetProcAddress(dll, name);
    CHECK(p != NULL, "export %s missing", name);
    return p;
}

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

void extended_of_double(uint64_t d, uint8_t out[10])
{
    uint16_t sign = (uint16_t)((d >> 48) & 0x8000);
    uint64_t frac = d & 0xFFFFFFFFFFFFFull;
    int ef = (int)((d >> 52) & 0x7FF);
    uint64_t m;
    uint16_t se;
    if (ef == 0x7FF) {
        m = (1ull << 63) | (frac << 11) | (frac ? 1ull << 62 : 0);
        se = sign | 0x7FFF;
    } else if (ef == 0 && frac == 0) {
        m = 0;
        se = sign;
    } else if (ef == 0) {
        int e = -1022;   /* value = frac * 2^-1074 = 0.frac * 2^-1022 */
        m = frac << 11;
        while (!(m >> 63)) { m <<= 1; --e; }
        se = sign | (uint16_t)(e + 16383);
    } else {
        m = (1ull << 63) | (frac << 11);
        se = sign | (uint16_t)(ef - 1023 + 16383);
    }
    memcpy(out, &m, 8);
    memcpy(out + 8, &se, 2);
}

int report(const char *group)
{
    printf("%s: %d passed, %d failed\n", group, g_passed, g_failed);
    return g_failed ? 1 : 0;
}
