/*
 * fantomio-cycle.exe: loads and unloads FANTOMIO.dll a thousand times.
 *
 * Every load must start with the outputs at their load values (integer and
 * double analog output zero, every relay off), which also shows that the
 * previous unload really dropped the module; every output is then written,
 * through the core operations, a text entry point and a pointer entry
 * point, and read back.  After a warm-up the process's handle count and
 * private bytes are noted; at the end they must not have grown beyond a
 * small fixed slack.  Prints "cycle: N passed, N failed".
 */
#include "tests/host/harness.h"
#include "tests/stability/procstat.h"

#include <stdlib.h>

enum { CYCLES = 1000, WARMUP = 20 };
static const SIZE_T MEMORY_SLACK = 4 * 4096; /* bytes: four pages */
static const DWORD HANDLE_SLACK = 2;

// clang-format off
typedef int (__stdcall *Ii)(int);
typedef int (__stdcall *Iii)(int, int);
typedef int (__cdecl *IiC)(int);
typedef double (__stdcall *Di)(int);
typedef double (__stdcall *Did)(int, double);
typedef const char *(__stdcall *Ttt)(const char *, const char *);
typedef double *(__attribute__((regparm(2))) *Pip)(int, const double *);
// clang-format on

/* The module's file name, for asking the loader whether it is still there. */
static const char *base_name(const char *path)
{
    const char *b = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            b = p + 1;
    return b;
}

/* One load, check, write, read back and unload; false when it could not
   load or unload at all. */
static bool cycle(const char *path, int i)
{
    static char ctx[32];
    snprintf(ctx, sizeof ctx, "cycle %d", i);
    g_context = ctx;

    HMODULE dll = LoadLibraryA(path);
    CHECK(dll != NULL, "LoadLibrary failed: %lu", GetLastError());
    if (!dll)
        return false;

    Iii stdsa = (Iii)entry(dll, "stdsa");
    IiC _crsa = (IiC)entry(dll, "_crsa");
    Did stdsad = (Did)entry(dll, "stdsad");
    Di stdrsad = (Di)entry(dll, "stdrsad");
    Iii stdsb = (Iii)entry(dll, "stdsb");
    Ii stdrsb = (Ii)entry(dll, "stdrsb");
    Ttt stdsadstr = (Ttt)entry(dll, "stdsadstr");
    Ttt stdsbstr = (Ttt)entry(dll, "stdsbstr");
    Pip psad = (Pip)entry(dll, "psad");
    if (!(stdsa && _crsa && stdsad && stdrsad && stdsb && stdrsb && stdsadstr && stdsbstr &&
          psad)) {
        FreeLibrary(dll);
        return false;
    }

    /* Load values. */
    CHECK(_crsa(0) == 0, "rsa(0) = %d at load", _crsa(0));
    CHECK(dbits(stdrsad(0)) == 0, "rsad(0) = %g at load", stdrsad(0));
    for (int k = 0; k < 4; k++)
        CHECK(stdrsb(k) == 0, "rsb(%d) = %d at load", k, stdrsb(k));

    /* Every output written, each way, and read back: each call checked on
       its own, with what it gave. */
    int v = 1000 + i, got;
    CHECK((got = stdsa(0, v)) == v, "sa(0, %d) gave %d", v, got);
    CHECK((got = _crsa(0)) == v, "after sa(0, %d), rsa(0) gave %d", v, got);
    double d = 0.5 + i, gd;
    CHECK(dbits(gd = stdsad(0, d)) == dbits(d), "sad(0, %g) gave %g", d, gd);
    CHECK(dbits(gd = stdrsad(0)) == dbits(d), "after sad(0, %g), rsad(0) gave %g", d, gd);
    for (int k = 0; k < 4; k++) {
        CHECK((got = stdsb(k, 1)) == 1, "sb(%d, 1) gave %d", k, got);
        CHECK((got = stdrsb(k)) == 1, "after sb(%d, 1), rsb(%d) gave %d", k, k, got);
    }
    const char *t = stdsadstr("0", "2.5");
    CHECK(t && !strcmp(t, " 2.50000000000000E+000"),
          "sadstr(\"0\", \"2.5\") gave \"%s\", expected "
          "\" 2.50000000000000E+000\"",
          t ? t : "(null)");
    CHECK(dbits(gd = stdrsad(0)) == dbits(2.5), "after sadstr(\"0\", \"2.5\"), rsad(0) gave %g",
          gd);
    t = stdsbstr("3", "0");
    CHECK(t && !strcmp(t, " 0.00000000000000E+000"),
          "sbstr(\"3\", \"0\") gave \"%s\", expected "
          "\" 0.00000000000000E+000\"",
          t ? t : "(null)");
    CHECK((got = stdrsb(3)) == 0, "after sbstr(\"3\", \"0\"), rsb(3) gave %d", got);
    double w = -1.25;
    double *p = psad(0, &w);
    CHECK(p && dbits(*p) == dbits(w), "psad(0, -1.25) pointed to %g", p ? *p : 0.0);
    CHECK(dbits(gd = stdrsad(0)) == dbits(w), "after psad(0, -1.25), rsad(0) gave %g", gd);

    BOOL freed = FreeLibrary(dll);
    CHECK(freed, "FreeLibrary failed: %lu", GetLastError());
    CHECK(GetModuleHandleA(base_name(path)) == NULL, "still loaded after FreeLibrary");
    return freed;
}

int main(void)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    const char *path = getenv("FANTOMIO_DLL");
    if (!path)
        path = "FANTOMIO.dll";

    SIZE_T mem0 = 0;
    DWORD handles0 = 0;
    for (int i = 0; i < CYCLES; i++) {
        if (i == WARMUP) {
            mem0 = private_bytes();
            handles0 = handle_count();
        }
        if (!cycle(path, i))
            break;
    }
    SIZE_T mem1 = private_bytes();
    DWORD handles1 = handle_count();
    g_context = "after the cycles";
    printf("private bytes %lu -> %lu, handles %lu -> %lu\n", (unsigned long)mem0,
           (unsigned long)mem1, (unsigned long)handles0, (unsigned long)handles1);
    CHECK(mem0 > 0, "GetProcessMemoryInfo gave no private bytes");
    CHECK(mem1 <= mem0 + MEMORY_SLACK, "private bytes grew by %ld", (long)mem1 - (long)mem0);
    CHECK(handles1 <= handles0 + HANDLE_SLACK, "handle count grew from %lu to %lu",
          (unsigned long)handles0, (unsigned long)handles1);
    return report("cycle");
}
