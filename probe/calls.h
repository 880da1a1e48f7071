/*
 * The DLL and the calls of its exports: an export found by name or alias
 * in the export table (exports/table_view.h), its arguments read, laid
 * out by its family's rules and called through the raw-call trampoline;
 * the call and its result as text and as JSON.
 */
#ifndef FANTOMIO_PROBE_CALLS_H
#define FANTOMIO_PROBE_CALLS_H

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "exports/table_view.h"
#include "probe/args.h"

using table_view::Export;

extern char g_dll_path[MAX_PATH]; /* the file actually loaded */

/* Loads path: given with a folder, the full path is the one tried; a bare
   name goes through the loader's search.  Exit status 1 if it cannot. */
void load_dll(const char *path);
void unload_dll();

/* The file that load_dll(path) would load, found without loading it
   (beside the probe, the system folders, the current folder, PATH);
   false when there is none. */
bool dll_file(const char *path, char out[MAX_PATH]);

/* The address of an export of the DLL, by the name it is called by; exit
   status 1 if the DLL lacks it (find_entry: null). */
const void *entry(const char *name);
const void *find_entry(const char *name);

/* "int N, double *VALEUR": the arguments as a host author declares them. */
std::string declaration(const Export &e);

/* A call ready to be made: the export, the name it is called by (its own
   or its alias), the argument texts and what they were read as. */
struct Call {
    const Export *e;
    const char *name;
    std::vector<const char *> texts;
    Arg args[3];
};

/* labels, if given, name the arguments in messages (set's "N" and "V");
   else they are named by the export and its declaration.  An unknown name
   or wrong arguments: exit status 2. */
Call prepare(const char *name, int argc, const char *const *argv, const char *const *labels = 0);

/* An export with no argument, or with one channel number n. */
Call prepare(const char *name);
Call prepare(const char *name, int n);

struct Result {
    char kind;    /* the shape's result kind */
    uint32_t eax; /* integer, pointer */
    double d;     /* a double result, or the double behind a pointer */
    float f;      /* a single result, or the single behind a pointer */
    int popped;
};

Result invoke(const Call &c);

const char *text_of(const Result &r);

/* A result: "int 222 [0x000000DE]"; its JSON fields. */
void put_result(const Result &r);
void put_json_result(const Result &r);

/* A call and its result: "stdea(4) = int 777 [0x00000309]" and the family
   with the bytes popped; or one JSON object. */
void put_call(const Call &c, const Result &r, bool json);

#endif
