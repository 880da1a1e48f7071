/*
 * panel: the device in the browser.  With no process named, the soft
 * front panel of the DLL the probe loaded; with a process id, the panel of
 * that running lab host.  Served on 127.0.0.1 until Ctrl+C (docs/panel.md).
 */
#ifndef FANTOMIO_PROBE_PANEL_H
#define FANTOMIO_PROBE_PANEL_H

#include <stdint.h>

/* pid 0: the DLL loaded; port 0: a free one. */
void run_panel(uint32_t pid, uint16_t port);

#endif
