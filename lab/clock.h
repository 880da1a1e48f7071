/*
 * The lab's clock (FANTOMIO_CLOCK): the reading the device takes at each
 * clock input, in place of the system's, whenever the setting is not
 * "system".  device/clock.cpp asks for it in the lab builds; the device's
 * own arithmetic then makes the three inputs of the reading.
 */
#ifndef FANTOMIO_LAB_CLOCK_H
#define FANTOMIO_LAB_CLOCK_H

#include <stdint.h>

#include "device/clock.h"
#include "lab/settings.h"
#include "lab/view.h"

/* The platform's own reading (device/clock.cpp, lab builds). */
ClockReading system_clock_reading(void);

namespace lab {

/* Nonzero while the setting is not "system": device/clock.cpp takes
   clock_reading() then. */
extern volatile uint8_t clock_on;

/* One reading, as the device takes it: step: advances the clock. */
ClockReading clock_reading(void);

/* The setting from load, and a command on the clock in force; each takes
   effect for the next reading. */
void clock_begin(const ClockSetting &s);
void clock_command(const ClockCommand &c);

/* The setting in force, as FANTOMIO_CLOCK writes it. */
void clock_text(char out[CLOCK_TEXT]);

/* The clock in force for the outside view; and, after each call, how far
   it has gone. */
void clock_publish(lab_view::Clock &out);
void clock_progress(lab_view::Clock &out);

}   // namespace lab

#endif
