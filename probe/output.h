/*
 * The probe's output: what a command writes is gathered (put) and written
 * to standard output when the command has succeeded (flush_out), every
 * write checked; messages go to standard error (fail).  The JSON forms of
 * texts and numbers.
 */
#ifndef FANTOMIO_PROBE_OUTPUT_H
#define FANTOMIO_PROBE_OUTPUT_H

#include <windows.h>

#include <stdint.h>

#include <string>

/* Exit status: 1 for what the DLL lacks or an output that cannot be
   written, 2 for what the user asked. */
const int EXIT_FAILED = 1, EXIT_USAGE = 2;

enum class Format { text, csv, json };

/* A message on stderr ("fantomio-probe: ..."), and the exit status code.
   Output gathered for the failing command is dropped. */
[[noreturn]] __attribute__((format(gnu_printf, 2, 3))) void fail_with(int code, const char *fmt,
                                                                      ...);
#define fail(...) fail_with(EXIT_USAGE, __VA_ARGS__)

/* The system's text for an error, "%1" standing for path. */
std::string system_message(DWORD err, const char *path);

/* Gathers output for the command. */
__attribute__((format(gnu_printf, 1, 2))) void put(const char *fmt, ...);

/* Writes what the command has gathered to stdout, lines ending in CR LF.
   A reader that has gone away (a closed pipe) ends the probe at once with
   exit status 0; any other failure to write, with a message and exit
   status 1. */
void flush_out();

/* The exit statuses flush_out ends the probe with from now on: when the
   reader has gone away, and when the output cannot be written (log
   --diff: what the comparison found, and 2). */
void set_output_status(int reader_gone, int write_failed);

/* A JSON string in ASCII; null for a null pointer. */
void put_json_string(const char *s);

/* A number JSON can hold; infinities and NaN as strings. */
void put_json_double(double d);

/* The bytes of t in hex, each after sep. */
void put_hex_bytes(const char *t, const char *sep);

uint64_t bits_of(double d);
uint32_t bits_of(float f);

#endif
