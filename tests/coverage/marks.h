/*
 * The fallback markers of a module (fp/coverage.h) as the coverage tests
 * read them: their records merged by name, and those never reached.
 */
#ifndef FANTOMIO_TESTS_COVERAGE_MARKS_H
#define FANTOMIO_TESTS_COVERAGE_MARKS_H

#include <map>
#include <string>
#include <vector>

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

}   // namespace marks

#endif
