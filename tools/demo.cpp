/*
 * fantomio-demo: loads FANTOMIO.dll as any host would and shows the device:
 * its title and detail, every channel with its name and current value, and
 * the outputs written and read back.
 */
#include <windows.h>

#include <stdio.h>

// Walks a host's whole path through the DLL: load it, resolve each export by name, call it through
// a typedef, print the answer, unload. Reads come first, so the table shows the outputs before the
// demo writes to them. Each typedef must carry its export's calling convention, because a 32-bit
// stdcall callee pops its own arguments and a cdecl one leaves them to the caller.
typedef int(__stdcall *IntOp)(int);
typedef double(__stdcall *RealOp)(int);
typedef const char *(__stdcall *NameOp)(int);
typedef const char *(__stdcall *TextOp)(void);
typedef int(__stdcall *WriteInt)(int, int);
typedef double(__stdcall *WriteReal)(int, double);
typedef int(__cdecl *ReadInt)(int);
typedef const char *(__stdcall *StrOp)(const char *);

static HMODULE dll;

// Never returns null: a missing export ends the process with code 1, so callers can call the
// result unchecked.
static void *need(const char *name)
{
    void *p = (void *)GetProcAddress(dll, name);
    if (!p) {
        fprintf(stderr, "FANTOMIO.dll has no export %s\n", name);
        ExitProcess(1);
    }
    return p;
}
// The cast is unchecked, so T has to match the export's arguments, result and convention.
#define GET(T, name) ((T)need(name))

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "FANTOMIO.dll";
    dll = LoadLibraryA(path);
    if (!dll) {
        fprintf(stderr, "cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }

    printf("%s\n%s\n\n", GET(TextOp, "stdtitre")(), GET(TextOp, "stddetail")());

    printf("%-26s %-4s %-26s %s\n", "kind", "ch", "name", "value");
    for (int n = 0; n < 4; ++n)
        printf("%-26s %-4d %-26s %d\n", "analog input (integer)", n,
               GET(NameOp, "stdnea")(n), GET(IntOp, "stdea")(n));
    for (int n = 0; n < 4; ++n)
        printf("%-26s %-4d %-26s %.15g\n", "analog input (double)", n,
               GET(NameOp, "stdnead")(n), GET(RealOp, "stdead")(n));
    for (int n = 0; n < 2; ++n)
        printf("%-26s %-4d %-26s %d\n", "binary input", n, GET(NameOp, "stdneb")(n), GET(IntOp, "stdeb")(n));
    printf("%-26s %-4d %-26s %d\n", "analog output (integer)", 0, GET(NameOp, "stdnsa")(0), GET(ReadInt, "_crsa")(0));
    printf("%-26s %-4d %-26s %.15g\n", "analog output (double)", 0, GET(NameOp, "stdnsad")(0), GET(RealOp, "stdrsad")(0));
    for (int n = 0; n < 4; ++n)
        printf("%-26s %-4d %-26s %d\n", "relay", n, GET(NameOp, "stdnsb")(n), GET(IntOp, "stdrsb")(n));
    // Inputs run from 0 to 3, so channel 4 shows the answer for an absent channel, 777.
    printf("%-26s %-4d %-26s %d\n", "(no such channel)", 4, "\"\"", GET(IntOp, "stdea")(4));

    printf("\nwriting the outputs\n");
    // The write is a statement of its own because the evaluation order of printf's arguments is
    // unspecified.
    int w = GET(WriteInt, "stdsa")(0, 1234);
    printf("  stdsa(0, 1234)    -> %d, read back %d\n", w, GET(ReadInt, "_crsa")(0));
    // 70000 - 65536 = 4464, the value its low 16 bits hold.
    w = GET(WriteInt, "stdsa")(0, 70000);
    printf("  stdsa(0, 70000)   -> %d, read back %d (low 16 bits)\n", w, GET(ReadInt, "_crsa")(0));
    double d = GET(WriteReal, "stdsad")(0, 12.5);
    printf("  stdsad(0, 12.5)   -> %g, read back %g\n", d, GET(RealOp, "stdrsad")(0));
    for (int n = 0; n < 4; ++n) {
        w = GET(WriteInt, "stdsb")(n, n % 2);
        printf("  stdsb(%d, %d)      -> %d, %s is %s\n", n, n % 2, w, GET(NameOp, "stdnsb")(n),
               GET(IntOp, "stdrsb")(n) ? "on" : "off");
    }

    printf("\nas text\n");
    const char *args[] = {"0", "1", "2", "3", "9"};
    for (const char *a : args) {
        // v points to library storage that lasts until stdeadstr is called again; the stdneadstr
        // call below leaves it intact.
        const char *v = GET(StrOp, "stdeadstr")(a);
        printf("  stdeadstr(\"%s\")    -> \"%s\"  %s\n", a, v, GET(StrOp, "stdneadstr")(a));
    }

    // Comes last because the printed texts live in the library.
    FreeLibrary(dll);
    return 0;
}
