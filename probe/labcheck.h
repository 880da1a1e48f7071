/*
 * lab check: the lab's settings as the lab DLL would read them at load,
 * by the same parser (lab/settings.h): the environment, and FANTOMIO.lab
 * beside the DLL.  Prints the settings in force or the reason for
 * refusing them, then loads the DLL to confirm: that it refuses the same
 * settings, or loads and reports the same ones (fantomio_lab_status).
 * The DLL is loaded with its log sent to NUL, so that the check leaves no
 * run in the log; the probe opens the log itself to see that it can.
 *
 * Exit status: 0 the settings are in force and the DLL agrees; 1 they are
 * refused, the DLL cannot be found or disagrees, or it is not the lab
 * build; 2 bad usage.
 */
#ifndef FANTOMIO_PROBE_LABCHECK_H
#define FANTOMIO_PROBE_LABCHECK_H

/* "lab ARGS...", path the DLL as --dll or FANTOMIO_DLL gave it. */
int lab_command(const char *path, int argc, const char *const *argv);

#endif
