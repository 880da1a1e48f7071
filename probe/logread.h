/*
 * A lab log read (docs/lab.md, The log): JSON Lines parsed by nlohmann's
 * JSON library, each line put in the run of its process.  Each header
 * line begins a run; the run ends at its process's summary line.  A run
 * with no summary was cut short (its process killed, or still running);
 * a line that is not one of a lab log's ends the reading there, with the
 * reason and the line's number.
 */
#ifndef FANTOMIO_PROBE_LOGREAD_H
#define FANTOMIO_PROBE_LOGREAD_H

#include <stdint.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

/* One line of the log: its number from 1 and its object. */
struct Line {
    long number;
    Json j;
};

struct Run {
    Line header;
    std::vector<Line> events; /* call, control and cap lines, in order */
    Line summary;             /* number 0 when there is none */
    bool cut() const { return summary.number == 0; }
    int64_t process() const { return header.j["process"].get<int64_t>(); }
    size_t calls() const;
};

struct Log {
    std::string path;
    std::vector<Run> runs; /* in the order of their headers */
    long lines = 0;        /* lines read */
    long bad = 0;          /* the line the reading stopped at, 0 when read whole */
    std::string problem;   /* why it stopped there */
};

/* Reads a log; exit status 2 when it cannot be opened or does not begin
   with a lab log's header. */
Log read_log(const char *path);

/* The messages for what was not read whole, "" when everything was: the
   bad line, and each run cut short. */
std::vector<std::string> read_notes(const Log &log);

/* j on one line, in ASCII (as the log writes its texts). */
inline std::string json_line(const Json &j) { return j.dump(-1, ' ', true); }

/* A text of the log (a JSON string whose characters are bytes) as its
   bytes. */
std::string bytes_of(const std::string &utf8);
/* And back: bytes as such a text, each one character. */
std::string text_of_bytes(const std::string &bytes);

#endif
