/*
 * The export table (table.h) as the tools read it: tools/gen-exports and
 * the probe.  Its rows with their shapes' kinds, the operations they
 * describe, the arguments' names, the decorated aliases, and what the
 * table lacks: which operations of the register family have no stdcall or
 * no cdecl form; and the function at which the 64-bit DLL exports each
 * name.  Nothing here is compiled into the DLL; the rows and operations
 * themselves are plain data in rows.h, which the lab build shares.
 */
#ifndef FANTOMIO_EXPORTS_TABLE_VIEW_H
#define FANTOMIO_EXPORTS_TABLE_VIEW_H

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "exports/rows.h"
#include "exports/x64.h"

namespace table_view {

using shapes::Family;

inline const char *family_word(Family f) { return shapes::FAMILIES[f].word; }

/* ---- Operations ------------------------------------------------------------ */

/* The operation of a stem, or null. */
inline const Operation *operation_of(const char *stem)
{
    for (const Operation &o : OPERATIONS)
        if (!strcmp(o.stem, stem))
            return &o;
    return nullptr;
}
inline const Operation *operation_of(const Export &e) { return operation_of(e.stem); }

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

/* The names of an export's arguments; none if its stem has no operation
   (gen-exports refuses such a table). */
inline std::vector<std::string> argument_names(const Export &e)
{
    const Operation *o = operation_of(e);
    return o ? argument_names(*o) : std::vector<std::string>();
}

/* ---- Aliases ---------------------------------------------------------------- */

/* The decorated alias of a name of an aliased family that has the family's
   prefix: "_cname" is also "P$FANTOMIO_CNAME", then "$" and the alias word
   of each argument, then "$$" and that of the result ("_csad" is
   "P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE"); "" for the others (pceas). */
inline std::string alias_of(const Export &e)
{
    const shapes::FamilyRules &f = shapes::FAMILIES[e.family];
    if (!f.aliased || strncmp(e.name, f.prefix, strlen(f.prefix)))
        return "";
    std::string a = "P$FANTOMIO_";
    for (const char *p = e.name + 1; *p; p++)
        a += *p >= 'a' && *p <= 'z' ? (char)(*p - 'a' + 'A') : *p;
    for (const char *k = e.args; *k; k++)
        a += std::string("$") + shapes::kind(*k).alias;
    return a + "$$" + shapes::kind(e.result).alias;
}

/* An export by its name or its alias, or null. */
inline const Export *find(const char *name)
{
    for (const Export &e : EXPORTS)
        if (!strcmp(e.name, name) || (name[0] && alias_of(e) == name))
            return &e;
    return nullptr;
}

/* ---- Forms and gaps ----------------------------------------------------------- */

/* The export of stem in family f, or null. */
inline const Export *form(const char *stem, Family f)
{
    for (const Export &e : EXPORTS)
        if (e.family == f && !strcmp(e.stem, stem))
            return &e;
    return nullptr;
}

/* The export a host calls for stem: its first form in the order given. */
inline const Export *form(const char *stem, std::initializer_list<Family> order)
{
    for (Family f : order)
        if (const Export *e = form(stem, f))
            return e;
    return nullptr;
}

/* The operations of the register family that have no form in family f:
   the stdcall and cdecl families forward to the register family, and
   these are the ones they leave out. */
inline std::vector<const Operation *> lacking(Family f)
{
    std::vector<const Operation *> out;
    for (const Operation &o : OPERATIONS)
        if (form(o.stem, shapes::REG) && !form(o.stem, f))
            out.push_back(&o);
    return out;
}

/* The forms of stem, in table order, each put through quote: "`rsa` or
   `_crsa`". */
template <class Quote> std::string forms_text(const char *stem, Quote quote)
{
    std::string t;
    for (const Export &e : EXPORTS)
        if (!strcmp(e.stem, stem))
            t += (t.empty() ? "" : " or ") + quote(e.name);
    return t;
}

/* One sentence on what family f lacks, names put through quote; "" when
   it lacks nothing: "There is no stdcall form of rsa (use rsa or _crsa)." */
template <class Quote> std::string gap_sentence(Family f, Quote quote)
{
    std::vector<const Operation *> gaps = lacking(f);
    std::string t;
    for (size_t i = 0; i < gaps.size(); ++i)
        t += std::string(i == 0                 ? ""
                         : i + 1 == gaps.size() ? " or of "
                                                : ", of ") +
             quote(gaps[i]->stem) + " (use " + forms_text(gaps[i]->stem, quote) + ")";
    return t.empty() ? "" : std::string("There is no ") + family_word(f) + " form of " + t + ".";
}

inline std::string gap_sentence(Family f)
{
    return gap_sentence(f, [](const std::string &s) { return s; });
}

/* ---- The 64-bit DLL ------------------------------------------------------------ */

/* The row whose function the 64-bit DLL exports e at (exports/x64.h): e's
   own when its entry point keeps its result, else the form of its stem
   that libfantomio.so has, calling the same operation; null when there is
   none. */
inline const Export *function64(const Export &e)
{
    if (x64::keeps_result(e.shape, e.result))
        return &e;
    for (const Export &f : EXPORTS)
        if (f.so && !strcmp(f.stem, e.stem) && !strcmp(f.op, e.op))
            return &f;
    return nullptr;
}

}   // namespace table_view

#endif
