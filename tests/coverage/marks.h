/*
 * What the two coverage tests share: the fallback markers of a module
 * (fp/coverage.h) as they read them, their records merged by name, with
 * those never reached; and the readings of a fixed clock that they feed.
 */
#ifndef FANTOMIO_TESTS_COVERAGE_MARKS_H
#define FANTOMIO_TESTS_COVERAGE_MARKS_H

#include <map>
#include <string>
#include <vector>

#include "device/clock.h"
#include "fp/coverage.h"

namespace marks {

struct Marker {
    std::string name, where; /* file:line */
    unsigned long count;
};

/* The records from first to last, one marker for each name (a marker in a
   header has a record in each object that uses it); the gaps a linker may
   leave between the objects' records read as zeros. */
inline std::vector<Marker> of(const FallbackMark *first, const FallbackMark *last)
{
    std::map<std::string, Marker> by_name;
    for (const FallbackMark *m = first; m < last; m++) {
        if (!m->name)
            continue;
        std::string file = m->file, name = m->name;
        size_t slash = file.find_last_of("/\\");
        Marker &k = by_name[name];
        k.name = name;
        k.where = (slash == std::string::npos ? file : file.substr(slash + 1)) + ":" +
                  std::to_string(m->line);
        k.count += m->count;
    }
    std::vector<Marker> v;
    for (const auto &[name, k] : by_name)
        v.push_back(k);
    return v;
}

/* "name (file:line)" for each marker never reached, one a line. */
inline std::string never_reached(const std::vector<Marker> &v)
{
    std::string s;
    for (const Marker &k : v)
        if (k.count == 0)
            s += "  " + k.name + " (" + k.where + ")\n";
    return s;
}

/* A present-day morning, 22 December 2026 (day 46378) from 08:00, for
   MORNING_MS milliseconds.  One reading in some 30,000 has the date-time
   value's sum near a half, where the fast sum gives up: ten minutes hold a
   score of them. */
constexpr uint32_t MORNING_DAY = 46378, MORNING_START = 8 * 3600000, MORNING_MS = 600000;

inline ClockReading morning(uint32_t ms)
{
    uint32_t t = MORNING_START + ms;
    uint16_t h = (uint16_t)(t / 3600000), m = (uint16_t)(t / 60000 % 60),
             s = (uint16_t)(t / 1000 % 60), milli = (uint16_t)(t % 1000);
    return ClockReading{2026, 12, 22, h, m, s, milli};
}

}   // namespace marks

#endif
