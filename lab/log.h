/*
 * The log (docs/lab.md, The log): JSON lines appended to one file, a
 * header when it begins, a line for each call and each control command,
 * a cap line, and a summary when it ends.  One log at a time per process.
 */
#ifndef FANTOMIO_LAB_LOG_H
#define FANTOMIO_LAB_LOG_H

#include <stddef.h>

#include "lab/record.h"

namespace lab::log {

/* Begins a log in path (its header line says by whom); false with the
   reason, the log in force going on. */
bool open(const char *path, const char *by, char *why, size_t why_size);
/* Ends the log in force with its summary. */
void close();
extern bool log_on;
inline bool on() { return log_on; }
const char *path(); /* the file of the log in force */

/* A call: counted for the summary, and a line when r.logged. */
void call(const Record &r, bool sentinel);

/* A control command, as applied or refused: answer "" or why. */
void control(const char *command, const char *by, const char *text, const char *answer);

}   // namespace lab::log

#endif
