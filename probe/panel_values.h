/*
 * The device's values as the panel's state carries them: numbers with
 * the shortest text that reads back as them, their bits beside; and which
 * inputs follow the clock, which the page plots.
 */
#ifndef FANTOMIO_PROBE_PANEL_VALUES_H
#define FANTOMIO_PROBE_PANEL_VALUES_H

#include <stdint.h>

#include <string>

#include "probe/panel_model.h"

/* "12.5", "1e-300", "NaN", "Infinity", "-Infinity". */
std::string double_text(uint64_t bits);
std::string single_text(uint32_t bits);

/* {"value":12.5,"text":"12.5","bits":"4029000000000000"}; value null
   where JSON has no number (NaN, infinities). */
json double_json(uint64_t bits);
json single_json(uint32_t bits);
json int_json(int32_t v);

/* The channels of the device that read the clock: ea 0 and 1, ead 0 to 2. */
bool clock_input(const char *kind, int channel);

/* Milliseconds since 1970 (UTC), the time of a state. */
int64_t epoch_ms();

#endif
