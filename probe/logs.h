/*
 * The log command: a lab log as a table or JSON lines, filtered
 * (logshow.cpp), or two logs compared call by call (logdiff.cpp).
 *
 * Exit status: 0 a log read whole, or two that are the same; 1 a log cut
 * short or with a bad line, or two that differ (or of which only one was
 * cut short); 2 bad usage, a file that cannot be opened or is not a lab
 * log, or output that cannot be written.  A reader that goes away ends
 * the output; the status is still what the reading found.
 */
#ifndef FANTOMIO_PROBE_LOGS_H
#define FANTOMIO_PROBE_LOGS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "probe/output.h"

struct LogOptions {
    std::vector<std::string> files; /* one; two with --diff */
    bool diff = false;
    Format format = Format::text;
    std::vector<std::string> exports; /* --export: names or operations */
    bool thread_set = false;          /* --thread */
    int64_t thread = 0;
    bool warnings = false;               /* --warnings: calls with a warning only */
    bool times = false, threads = false; /* --diff: compare times, thread ids */
    long context = 3, max = 10;          /* --diff: lines around, differences shown */
};

/* "log ARGS...": reads the arguments (exit status 2 for bad usage), runs,
   and returns the exit status. */
int log_command(int argc, const char *const *argv);

int run_diff(const LogOptions &o);

#endif
