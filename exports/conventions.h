/*
 * The calling convention of each family for each shape of the export
 * table, as GCC and Clang attributes: the register family is regparm for
 * the integer and pointer arguments in registers, with stdcall where the
 * callee removes floating-point arguments from the stack.  Aggregates are
 * never passed in registers, so regparm leaves a struct argument on the
 * stack.
 */
#ifndef FANTOMIO_EXPORTS_CONVENTIONS_H
#define FANTOMIO_EXPORTS_CONVENTIONS_H

#include "exports/shapes.h"

#define CC_STD(shape) __attribute__((stdcall))
#define CC_CDC(shape) __attribute__((cdecl))
#define CC_REG(shape) CC_REG_(FANTOMIO_SHAPE_REGS(shape), FANTOMIO_SHAPE_POPS(shape))
#define CC_REG_(regs, pops) CC_REG__(regs, pops)
#define CC_REG__(regs, pops) CC_REGPARM_##regs CC_POPS_##pops
#define CC_REGPARM_0
#define CC_REGPARM_1 __attribute__((regparm(1)))
#define CC_REGPARM_2 __attribute__((regparm(2)))
#define CC_REGPARM_3 __attribute__((regparm(3)))
#define CC_POPS_0
#define CC_POPS_1 __attribute__((stdcall))

#endif
