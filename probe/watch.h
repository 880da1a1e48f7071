/*
 * watch: the device's inputs sampled on a grid of an interval, as text
 * blocks (redrawn in place on a console that can), CSV lines or JSON
 * objects, each written as soon as it is taken.
 */
#ifndef FANTOMIO_PROBE_WATCH_H
#define FANTOMIO_PROBE_WATCH_H

#include "probe/output.h"

/* count samples (-1: until interrupted, or until the reader goes away),
   interval milliseconds apart. */
void run_watch(Format f, long interval, long count);

#endif
