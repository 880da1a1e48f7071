/*
 * The lab build's control functions, exported beside the DLL's own
 * entries by the lab builds only, in the platform's C convention (cdecl,
 * undecorated, in the DLL).  Each change is a control line of the log, and
 * each is what the outside view's command of attach does (lab/view.h).
 * Every text returned belongs to the library.
 */
#ifndef FANTOMIO_LAB_CONTROL_H
#define FANTOMIO_LAB_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

/* The settings in force, or why they were refused: one JSON object
   (docs/lab.md, Control functions). */
const char *fantomio_lab_status(void);

/* The outputs and relays as after load.  "" or why not. */
const char *fantomio_lab_reset(void);

/* A clock command: a FANTOMIO_CLOCK setting, or freeze, run, "set T",
   "step D".  "" when applied, or why it was refused. */
const char *fantomio_lab_clock(const char *command);

/* Ends the current log and goes on in file (appended to, from a header);
   null or "" ends logging.  "" or why not. */
const char *fantomio_lab_log(const char *file);

#ifdef __cplusplus
}
#endif

/* Their names, for hosts that look them up. */
#define FANTOMIO_LAB_FUNCTIONS(X)                                                                  \
    X(fantomio_lab_status) X(fantomio_lab_reset) X(fantomio_lab_clock) X(fantomio_lab_log)

#endif
