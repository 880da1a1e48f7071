/*
 * The calling convention of each family for each shape of exports/table.h,
 * as GCC and Clang attributes: stdcall and cdecl alike for every shape; the
 * register family by shape (integer and pointer arguments in EAX, EDX, ECX;
 * the callee pops the floating-point ones, which stay on the stack).
 * Aggregates are never passed in registers, so regparm leaves a struct
 * argument on the stack.
 */
#ifndef FANTOMIO_CONVENTIONS_H
#define FANTOMIO_CONVENTIONS_H

#define CC_STD(shape) __attribute__((stdcall))
#define CC_CDC(shape) __attribute__((cdecl))
#define CC_REG(shape) CC_REG_##shape
#define CC_REG_I_I    __attribute__((regparm(1)))
#define CC_REG_T_I    __attribute__((regparm(1)))
#define CC_REG_D_I    __attribute__((regparm(1)))
#define CC_REG_I_II   __attribute__((regparm(2)))
#define CC_REG_D_ID   __attribute__((regparm(1), stdcall))
#define CC_REG_T_V    __attribute__((cdecl))
#define CC_REG_D_D    __attribute__((stdcall))
#define CC_REG_T_D    __attribute__((stdcall))
#define CC_REG_D_DD   __attribute__((stdcall))
#define CC_REG_PD_I   __attribute__((regparm(1)))
#define CC_REG_PD_IP  __attribute__((regparm(2)))

#endif
