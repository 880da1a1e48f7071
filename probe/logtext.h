/*
 * The lines of a lab log as the probe's tables show them: a call as
 * "stdsad(0, 1.5) -> 1.5", a control command, a cap; values as the host
 * gave them, texts with their exact bytes (those outside 20 to 7E as
 * \xHH).  log, log --diff and attach (whose last calls take the shape
 * of call lines) share them.
 */
#ifndef FANTOMIO_PROBE_LOGTEXT_H
#define FANTOMIO_PROBE_LOGTEXT_H

#include <stdint.h>

#include <string>

#include "probe/logread.h"

/* An argument or a result: 5, 1.5, NaN, "text", (null), &1.5. */
std::string value_text(const Json &v);

/* A call, control or cap line without its number, time or thread. */
std::string event_text(const Json &line);

/* Microseconds as seconds: "12.001532". */
std::string time_text(int64_t us);

/* The warnings of a call line, "x87_held, text_unended"; "" for none. */
std::string warning_kinds(const Json &line);

#endif
