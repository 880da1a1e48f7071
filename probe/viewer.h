/*
 * A running lab host's outside view (lab/view.h) as the probe's readers
 * use it, attach and the panel: the block of a process mapped, and the
 * command slot taken, written, answered by the host's DLL at its next
 * call and given back, as the view's protocol says.
 */
#ifndef FANTOMIO_PROBE_VIEWER_H
#define FANTOMIO_PROBE_VIEWER_H

#include <windows.h>

#include <stdint.h>

#include <string>

#include "lab/view.h"

/* Whether process pid runs. */
bool running(DWORD pid);

/* The view of process pid, mapped (to write to its command slot too, with
   write); null when it has none. */
lab_view::Block *open_view(DWORD pid, bool write);

/* The command slot for process me, tried until the tick count deadline;
   a reader that ended holding it, its command answered, leaves it free. */
bool take_slot(lab_view::Block *b, DWORD me, DWORD deadline);

/* A command in the slot taken (op a lab_view::CommandOp, text a clock
   command): the number of its request. */
uint32_t post_command(lab_view::Block *b, uint32_t op, const char *text);

/* Whether the DLL has answered request: then its answer ("" applied, else
   why not), and the slot is given back. */
bool command_answer(lab_view::Block *b, uint32_t request, std::string *answer);

#endif
