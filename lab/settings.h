/*
 * The lab's settings: the one parser of them, built into the lab DLL, the
 * Linux lab library and the probe (lab check).
 *
 * Five keys, read once at load from the environment and from the file
 * FANTOMIO.lab beside the library (KEY=VALUE lines; blank lines and lines
 * beginning with # are skipped); a key given in both takes the
 * environment's value.  Other variables beginning with FANTOMIO_ belong to
 * the tools and are not looked at.  A value that does not parse, an
 * unknown key or a key given twice in the file refuses the settings with
 * one sentence of reason.
 *
 * The parser reads nothing itself: the caller hands it each variable's
 * value and the file's text (Inputs).  Freestanding: no library function,
 * no allocation; everything lives in Settings.
 */
#ifndef FANTOMIO_LAB_SETTINGS_H
#define FANTOMIO_LAB_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include "exports/rows.h"
#include "lab/instant.h"

namespace lab {

enum Key { KEY_LOG, KEY_LOG_ONLY, KEY_LOG_MAX, KEY_CLOCK, KEY_VIEW, KEY_COUNT };
inline constexpr const char *const KEY_NAMES[KEY_COUNT] = {
    "FANTOMIO_LOG", "FANTOMIO_LOG_ONLY", "FANTOMIO_LOG_MAX", "FANTOMIO_CLOCK", "FANTOMIO_VIEW"};

/* The settings file, beside the library. */
inline constexpr char SETTINGS_FILE[] = "FANTOMIO.lab";

/* Where a setting in force comes from. */
enum From : uint8_t { FROM_DEFAULT, FROM_ENVIRONMENT, FROM_FILE };
inline constexpr const char *const FROM_WORDS[] = {"default", "environment", "file"};

enum ClockKind : uint8_t { CLOCK_SYSTEM, CLOCK_FROZEN, CLOCK_START, CLOCK_OFFSET, CLOCK_STEP };
inline constexpr const char *const CLOCK_WORDS[] = {"system", "frozen", "start", "offset", "step"};

/* system; frozen:T; start:T (from T at the real pace); offset:+D (the
   system's clock moved by D); step:T,D (T, then each reading D later). */
struct ClockSetting {
    ClockKind kind;
    Instant at; /* frozen, start, step */
    int64_t ms; /* offset: the offset; step: the step */
};

/* A change of the clock, by fantomio_lab_clock or attach: a new setting,
   or one of the verbs on the clock in force: freeze (frozen where it
   stands), run (on at the real pace from where it stands), set T (the
   clock in force goes on from T), step D (from where it stands, each
   reading D later). */
enum ClockVerb : uint8_t { VERB_SETTING, VERB_FREEZE, VERB_RUN, VERB_SET, VERB_STEP };
struct ClockCommand {
    ClockVerb verb;
    ClockSetting setting; /* the setting; set: its instant in at; step: ms */
};

inline constexpr size_t VALUE_BYTES = 1024; /* a value as given, with its zero */
inline constexpr size_t REASON_BYTES = 512;
inline constexpr int ROW_WORDS = (table_view::EXPORT_COUNT + 31) / 32;
inline constexpr uint64_t LOG_MAX_LEAST = 4096;

/* One sentence: why settings or a command were refused. */
struct Reason {
    char text[REASON_BYTES];
};

struct Settings {
    char log[VALUE_BYTES]; /* the log file, "" for none (a name relative to
                              FANTOMIO.lab taken from its folder) */
    bool only_set;         /* log only the rows in only */
    uint32_t only[ROW_WORDS];
    uint64_t log_max; /* bytes, 0 for no cap */
    ClockSetting clock;
    bool view;
    From from[KEY_COUNT];
    char given[KEY_COUNT][VALUE_BYTES]; /* each value as given, "" for a default */
};

/* What the settings are read from. */
struct Inputs {
    const char *env[KEY_COUNT]; /* each variable's value, null when it is not set */
    const char *file;           /* the text of FANTOMIO.lab, null when there is none */
    size_t file_size;
    const char *file_path; /* its path: for messages, and a relative FANTOMIO_LOG */
    bool view_platform;    /* whether this build has the outside view (win32) */
};

/* The settings in force, or false with the reason. */
bool parse_settings(const Inputs &in, Settings &out, Reason &why);

/* A clock setting alone (FANTOMIO_CLOCK's value), or a clock command;
   false with the reason, which names the text but no key. */
bool parse_clock(const char *s, size_t n, ClockSetting &c, Reason &why);
bool parse_clock_command(const char *s, size_t n, ClockCommand &c, Reason &why);

/* The setting as FANTOMIO_CLOCK writes it: "frozen:2026-12-25T10:00:00.000". */
inline constexpr size_t CLOCK_TEXT = 64;
void format_clock(const ClockSetting &c, char out[CLOCK_TEXT]);

/* Whether a row of the export table is logged. */
inline bool logged_row(const Settings &s, int row)
{
    return !s.only_set || (s.only[row >> 5] >> (row & 31) & 1);
}

/* The settings in force as one JSON object, each key with its value (null
   for no log, no filter, no cap) and where it comes from:
   {"FANTOMIO_LOG":{"value":"run.jsonl","from":"environment"},...}.
   Returns the bytes written; out is always ended by a zero. */
size_t settings_json(const Settings &s, char *out, size_t size);

}   // namespace lab

#endif
