/*
 * The operations of the export table (FANTOMIO_OPERATION_TABLE in table.h)
 * as the tools read them: tools/gen-exports and the probe.  An export's
 * operation is found by its stem, the name without its family.
 */
#ifndef FANTOMIO_EXPORTS_OPERATIONS_H
#define FANTOMIO_EXPORTS_OPERATIONS_H

#include <cstring>
#include <string>
#include <vector>

#include "exports/table.h"

namespace operations {

enum Group { CORE, PARAM, REAL, SINGLE, POINTER, TEXT };

struct Operation {
    const char *stem;
    Group group;
    const char *args, *what;
};

inline constexpr Operation OPERATIONS[] = {
#define FANTOMIO_O(stem, group, args, what) {#stem, group, args, what},
    FANTOMIO_OPERATION_TABLE
#undef FANTOMIO_O
};

/* The name without its family: "std" and "_c" dropped, "pstd" and "pc"
   made "p" (stdea, _cea and ea are all "ea"; pstdead is "pead"). */
inline std::string stem_of(const char *name)
{
    if (!strncmp(name, "std", 3))
        return name + 3;
    if (!strncmp(name, "_c", 2))
        return name + 2;
    if (!strncmp(name, "pstd", 4))
        return std::string("p") + (name + 4);
    if (!strncmp(name, "pc", 2))
        return std::string("p") + (name + 2);
    return name;
}

/* The operation of an export's name, or null. */
inline const Operation *operation_of(const char *name)
{
    std::string stem = stem_of(name);
    for (const Operation &o : OPERATIONS)
        if (stem == o.stem)
            return &o;
    return nullptr;
}

/* Its arguments' names: "N, VALEUR" is {"N", "VALEUR"}. */
inline std::vector<std::string> argument_names(const Operation &o)
{
    std::vector<std::string> names;
    std::string list = o.args;
    for (size_t i = 0; i < list.size();) {
        size_t end = list.find(", ", i);
        if (end == std::string::npos)
            end = list.size();
        names.push_back(list.substr(i, end - i));
        i = end + 2;
    }
    return names;
}

}   // namespace operations

#endif
