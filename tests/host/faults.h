/*
 * Faults a host test survives, so that the check after the call fails
 * instead of the process:
 *  - an x87 exception is counted and fixed up (every exception masked and
 *    every flag cleared, in the faulting context), and the code goes on;
 *  - a read of the guard page is counted and let through (the page is
 *    made readable; it holds zeros).
 */
#ifndef FANTOMIO_TESTS_HOST_FAULTS_H
#define FANTOMIO_TESTS_HOST_FAULTS_H

#include "tests/host/harness.h"

/* x87 exceptions fixed up so far, in any thread, with the last one's code,
   address and thread. */
extern volatile LONG g_fp_faults;
extern volatile DWORD g_fp_fault_code, g_fp_fault_thread;
extern void *volatile g_fp_fault_at;

/* Counts and fixes up x, when it is an x87 exception (else false): for a
   vectored handler of one's own. */
bool fix_fp_fault(EXCEPTION_POINTERS *x);

/* A vectored handler that does fix_fp_fault and nothing else. */
void fp_faults_watch(void);
void fp_faults_unwatch(void);

/* A page of readable memory followed by one that may not be read; reads of
   the second are counted by a vectored handler of its own.  One at a time. */
struct GuardPage {
    BYTE *page, *guard;
    DWORD size;
    PVOID handler;
};
bool guard_page_open(GuardPage *g);
void guard_page_close(GuardPage *g);
void guard_page_arm(GuardPage *g);        /* no access again, zeros, count 0 */
LONG guard_page_reads(uintptr_t *offset); /* since arming; offset of the last */

#endif
