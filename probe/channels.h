/*
 * The device's channels as the probe shows them: each kind of channel by
 * the operations that write, read and name it, called through the export
 * of each that a host would take (stdcall, else cdecl); how many channels
 * of a kind there are is learnt from the DLL.  The list, set and get
 * commands.
 */
#ifndef FANTOMIO_PROBE_CHANNELS_H
#define FANTOMIO_PROBE_CHANNELS_H

#include <vector>

#include "probe/calls.h"
#include "probe/output.h"

/* A kind of channel: the stems of the operations that write (outputs
   only), read and name it; the exports called are export_of(stem). */
struct Series {
    const char *kind, *label, *write, *read, *name;
};

extern const std::vector<Series> INPUTS, OUTPUTS;

/* The export the probe calls for an operation: its stdcall form, else its
   cdecl one, else its register one. */
const char *export_of(const char *stem);

/* The channels of s: 0, 1, ... up to the first whose name is "", as the
   DLL answers (at most MAX_CHANNELS).  Exit status 1 if the DLL lacks the
   exports that read and name it. */
const int MAX_CHANNELS = 64;
int channels(const Series &s);

/* The value of a channel, as the list shows it. */
void put_value(const Result &r, bool json);

/* A row of the list and of watch's text blocks, and their heading. */
void put_row(const char *label, int n, const char *name, const Result &r);
extern const char TABLE_HEAD[];

/* The output of set's and get's arguments; exit status 2 if none. */
const Series &output_of(const char *cmd, const char *kind);

void run_list(Format f);
/* set: the write, then the output read back and named. */
void run_set(Format f, const Series &o, const Call &write, const Call &read, const Call &name);
/* get: one output read back and named, or every output (o null). */
void run_get(Format f, const Series *o, const Call &read, const Call &name);

#endif
