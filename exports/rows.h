/*
 * The rows of the export table (table.h) and the operations they are
 * forms of, as plain constant data: the tools' view of the table
 * (table_view.h) is built on them, and the lab build (lab/) decodes its
 * calls by them.  Freestanding: no library function.
 */
#ifndef FANTOMIO_EXPORTS_ROWS_H
#define FANTOMIO_EXPORTS_ROWS_H

#include "exports/shapes.h"
#include "exports/table.h"

namespace table_view {

using shapes::Family;

/* ---- Rows ----------------------------------------------------------------- */

struct Export {
    const char *shape;
    Family family;
    const char *name, *stem, *op;
    bool so;
    const char *args; /* kinds, shapes.h */
    char result;
};

inline constexpr Export EXPORTS[] = {
// clang-format off
#define FANTOMIO_E(shape, fam, name, stem, op, so)                                                 \
    {#shape, shapes::fam, #name, #stem, #op, so, FANTOMIO_SHAPE_ARGS(shape),                       \
     FANTOMIO_SHAPE_RESULT(shape)},
    FANTOMIO_EXPORT_TABLE
#undef FANTOMIO_E
};
// clang-format on

/* ---- Operations ------------------------------------------------------------ */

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

/* The rows, counted: EXPORTS[i] is row i of the table. */
inline constexpr int EXPORT_COUNT = sizeof(EXPORTS) / sizeof(EXPORTS[0]);

}   // namespace table_view

#endif
