/*
 * The lab build's core, shared by the DLL and the Linux library: its
 * settings read at load, the work of each call (numbers, checks, the log,
 * the outside view), the control functions.  The platform gates call it:
 * lab/gate_win32.cpp (the DLL's entry points and its DllMain),
 * lab/gate_native.cpp (the library's entry points, its constructor).
 *
 * With no setting at all, active stays 0 and the gates go straight to the
 * entry points: no call reaches the core.
 */
#ifndef FANTOMIO_LAB_LAB_H
#define FANTOMIO_LAB_LAB_H

#include <stdint.h>

#include "lab/instant.h"
#include "lab/record.h"
#include "lab/settings.h"

/* Nonzero while calls go through the core (a log, or the view). */
extern "C" volatile uint8_t lab_active;
/* Per row, nonzero while its calls are logged: the win32 gate saves the
   host's whole x87 state for them. */
extern "C" uint8_t lab_logged[table_view::EXPORT_COUNT];

namespace lab {

/* What load learnt, for every line and the status. */
struct Context {
    uint32_t pid;
    uint64_t t0, frequency; /* ticks at load, ticks a second */
    char dll[1024];         /* the lab library's path */
    char start[INSTANT_TEXT];
    Settings settings;
    bool refused;
    Reason refusal;
};
extern Context context;

/* Microseconds from load. */
uint64_t micros();

/* The gate's ways in: through the core, or straight to the entry points
   (gate_win32.cpp, gate_native.cpp); false where they cannot be changed. */
bool gate_switch(bool on);

/* Load: false, with the reason said to the user, when the settings are
   refused; unload writes the summary. */
bool load();
void unload();

/* The control functions' work, for the host (by "host") and for
   attach's commands (by "attach"): "" when done, else why not. */
const char *control_clock(const char *command, const char *by);
const char *control_reset(const char *by);

/* "lab" builds' platform word, in the log's header and the status. */
extern const char PLATFORM[];

}   // namespace lab

#endif
