/*
 * panel: the device in the browser.  With no process named, the soft
 * front panel of the DLL the probe loads; with a process id, the panel of
 * that running lab host.  Served on 127.0.0.1 until Ctrl+C (docs/panel.md).
 *
 *   panel [PID] [--port N]
 *
 * Exit status: 0 stopped by Ctrl+C; 1, before it serves, a PID that is no
 * running lab host with its view on, a port in use, or a DLL that cannot
 * be loaded; 2 bad usage.
 */
#ifndef FANTOMIO_PROBE_PANEL_H
#define FANTOMIO_PROBE_PANEL_H

/* "panel ARGS...", dll the DLL to load for the soft front panel: reads
   the arguments, serves, returns the exit status. */
int panel_command(const char *dll, int argc, const char *const *argv);

#endif
