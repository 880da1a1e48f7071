/*
 * The shapes of the functions the benchmark hosts call, one pointer type
 * each: result, arguments, convention.
 */
#ifndef FANTOMIO_BENCH_SHAPES_H
#define FANTOMIO_BENCH_SHAPES_H

#include <windows.h>

#define REG1 __attribute__((regparm(1)))
// clang-format off
typedef int (REG1 *IiReg)(int);
typedef int (__stdcall *IiStd)(int);
typedef int (__cdecl *IiCdc)(int);
typedef double (REG1 *DiReg)(int);
typedef double (__stdcall *DiStd)(int);
typedef double (__cdecl *DiCdc)(int);
typedef float (__stdcall *SiStd)(int);
typedef float (__cdecl *SiCdc)(int);
typedef double (REG1 __stdcall *DidReg)(int, double);
typedef double (__stdcall *DidStd)(int, double);
typedef double (__cdecl *DidCdc)(int, double);
typedef float (__stdcall *SisStd)(int, float);
typedef float (__cdecl *SisCdc)(int, float);
typedef double (__stdcall *DdStd)(double);          /* the register family's too */
typedef double (__cdecl *DdCdc)(double);
typedef double (__stdcall *DddStd)(double, double); /* the register family's, reversed */
typedef double (__cdecl *DddCdc)(double, double);
typedef const char *(__stdcall *TdStd)(double);     /* the register family's too */
typedef const char *(__cdecl *TdCdc)(double);
typedef double *(REG1 *PdReg)(int);
typedef const char *(__stdcall *TtStd)(const char *);
typedef const char *(__cdecl *TtCdc)(const char *);
typedef const char *(__stdcall *TttStd)(const char *, const char *);
typedef const char *(__cdecl *TttCdc)(const char *, const char *);
typedef void (__stdcall *LocalTime)(SYSTEMTIME *);
// clang-format on

#endif
