/*
 * The 64-bit DLL's entry points.  x64 has one convention for stdcall,
 * cdecl and register declarations alike, so each operation of the export
 * table is one function there: its row in the platform's C convention, the
 * one libfantomio.so has too (the cdecl row, or the parameter-text row),
 * at whose address the module definition (exports/fantomio64.def, written
 * by tools/gen-exports def64) exports the operation's other names.
 *
 * An entry point whose result stays in storage of its own, a value behind
 * a pointer or a value text, is a function of its own whatever its family,
 * so that the result lives as in the 32-bit DLL: until the same name is
 * called again.
 */
#ifndef FANTOMIO_EXPORTS_X64_H
#define FANTOMIO_EXPORTS_X64_H

namespace x64 {

/* The Windows x64 convention, the one of every family there (the kit's
   prose on it is written from these): the first four arguments by
   position in these registers, an integer or pointer in the first list, a
   double or single in the second; the caller removes what it pushes;
   results in the last two. */
inline constexpr const char *INT_REGISTERS[] = {"RCX", "RDX", "R8", "R9"};
inline constexpr const char *FP_REGISTERS[] = {"XMM0", "XMM1", "XMM2", "XMM3"};
inline constexpr const char RESULT_REGISTER[] = "RAX", FP_RESULT_REGISTER[] = "XMM0";

/* Whether the entry points of a shape (its name and result kind,
   exports/shapes.h) each keep their result. */
constexpr bool keeps_result(const char *shape, char result)
{
    return result == 'P' || result == 'Q' || (shape[0] == 'V' && shape[1] == '_');
}

}   // namespace x64

#endif
