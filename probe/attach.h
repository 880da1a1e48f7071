/*
 * attach: the running lab DLLs that publish their outside view
 * (FANTOMIO_VIEW=on), one's live state, and the commands sent to it
 * through the view's command slot (lab/view.h): clock freeze, set T, run,
 * step D, and reset.  Only the view's block is read or written.
 *
 *   attach [--format text|json]                     the processes
 *   attach PID [--interval MS] [--count N] [--format text|json]
 *   attach PID clock freeze|run|set T|step D [--timeout MS] [--format F]
 *   attach PID reset [--timeout MS] [--format F]
 *
 * Exit status: 0 done; 1 no view for PID, a command refused or not
 * applied in time (the host made no call), or output that cannot be
 * written; 2 bad usage.
 */
#ifndef FANTOMIO_PROBE_ATTACH_H
#define FANTOMIO_PROBE_ATTACH_H

/* "attach ARGS...": reads the arguments, runs, returns the exit status. */
int attach_command(int argc, const char *const *argv);

#endif
