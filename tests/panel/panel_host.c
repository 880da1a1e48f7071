/*
 * A lab host for the panel's tests: loads the DLL named by its argument,
 * prints its process id, then answers one command a line on standard
 * input, each through the stdcall exports, with one line:
 *   sb N V, sa N V, sad N V   write an output: "ok"
 *   rsb N, ea N, ead N         read: the value
 *   quit CODE                  exit with status CODE
 * With --pulse MS a second thread reads relay 0 and the seconds in the
 * minute every MS milliseconds, so that the host calls the DLL while the
 * test waits (commands of the view are applied at the host's next call).
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int(__stdcall *IntInt)(int);
typedef int(__stdcall *IntIntInt)(int, int);
typedef double(__stdcall *DoubleInt)(int);
typedef double(__stdcall *DoubleIntDouble)(int, double);

static HMODULE dll;
static DWORD pulse_ms;

static FARPROC need(const char *name)
{
    FARPROC f = GetProcAddress(dll, name);
    if (!f) {
        fprintf(stderr, "panel_host: no export %s\n", name);
        exit(3);
    }
    return f;
}

static DWORD WINAPI pulse(LPVOID unused)
{
    IntInt rsb = (IntInt)need("stdrsb"), ea = (IntInt)need("stdea");
    (void)unused;
    for (;;) {
        rsb(0);
        ea(0);
        Sleep(pulse_ms);
    }
    return 0;
}

int main(int argc, char **argv)
{
    char line[256];
    if (argc < 2) {
        fprintf(stderr, "usage: fantomio-panel-host DLL [--pulse MS]\n");
        return 2;
    }
    dll = LoadLibraryA(argv[1]);
    if (!dll) {
        fprintf(stderr, "panel_host: cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 3;
    }
    printf("%lu\n", GetCurrentProcessId());
    fflush(stdout);
    if (argc == 4 && !strcmp(argv[2], "--pulse")) {
        pulse_ms = (DWORD)atoi(argv[3]);
        CreateThread(0, 0, pulse, 0, 0, 0);
    }
    while (fgets(line, sizeof line, stdin)) {
        char op[16];
        int n = 0;
        double v = 0;
        if (sscanf(line, "%15s %d %lf", op, &n, &v) < 1)
            continue;
        if (!strcmp(op, "sb"))
            ((IntIntInt)need("stdsb"))(n, (int)v), printf("ok\n");
        else if (!strcmp(op, "sa"))
            ((IntIntInt)need("stdsa"))(n, (int)v), printf("ok\n");
        else if (!strcmp(op, "sad"))
            ((DoubleIntDouble)need("stdsad"))(n, v), printf("ok\n");
        else if (!strcmp(op, "rsb"))
            printf("%d\n", ((IntInt)need("stdrsb"))(n));
        else if (!strcmp(op, "ea"))
            printf("%d\n", ((IntInt)need("stdea"))(n));
        else if (!strcmp(op, "ead"))
            printf("%.17g\n", ((DoubleInt)need("stdead"))(n));
        else if (!strcmp(op, "quit"))
            return n;
        else
            printf("? %s\n", op);
        fflush(stdout);
    }
    return 0;
}
