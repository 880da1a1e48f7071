/*
 * Redrawing a block of lines in place, for the commands that refresh
 * (watch, attach PID): on a console that takes virtual-terminal
 * sequences only.  Elsewhere (a pipe, a file, an older console, Wine's
 * console) each block follows the last.
 */
#ifndef FANTOMIO_PROBE_REDRAW_H
#define FANTOMIO_PROBE_REDRAW_H

/* Whether blocks can be redrawn in place; the console's mode is set for
   it, and given back at the end (stop_redraw, an interrupt, an exit). */
bool start_redraw();
void stop_redraw();

/* Before each block but the first: the sequence that goes back up over
   the last one (lines lines) and clears it, or a blank line. */
void put_between_blocks(bool redraw, int lines);

#endif
