/*
 * What the process holds, for the soak and the load/unload hosts: its
 * private bytes and its open handles.
 *
 * Wine fills PagefileUsage but not PrivateUsage, and answers 0 to
 * GetProcessHandleCount; on Windows PrivateUsage equals PagefileUsage (the
 * commit charge), and the handles can be counted by asking about every
 * handle value, which gives the same number on both.
 */
#ifndef FANTOMIO_TESTS_STABILITY_PROCSTAT_H
#define FANTOMIO_TESTS_STABILITY_PROCSTAT_H

#include <windows.h>
#include <psapi.h>
#include <string.h>

static inline SIZE_T private_bytes(void)
{
    PROCESS_MEMORY_COUNTERS_EX pmc;
    memset(&pmc, 0, sizeof pmc);
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS *)&pmc, sizeof pmc))
        return 0;
    return pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
}

static inline DWORD handle_count(void)
{
    DWORD n = 0, flags;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0)
        return n;
    n = 0;
    for (UINT_PTR h = 4; h < 0x10000; h += 4) /* handle values are multiples of 4 */
        if (GetHandleInformation((HANDLE)h, &flags))
            n++;
    return n;
}

#endif
