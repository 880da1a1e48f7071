/*
 * The writer's side of the outside view (lab/view.h): the block made at
 * load, each call published into it, attach's commands taken from it.
 */
#ifndef FANTOMIO_LAB_PUBLISH_H
#define FANTOMIO_LAB_PUBLISH_H

#include <stddef.h>

#include "lab/record.h"

namespace lab::publish {

bool open(char *why, size_t why_size);
void close();
bool on();

/* Before a call: attach's command, if one waits. */
void commands();
/* After a call: its numbers, its line in the ring, the outputs. */
void call(const Record &r);
/* After a change of the clock or of the outputs made by a command. */
void refresh();

}   // namespace lab::publish

#endif
