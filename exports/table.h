/*
 * Every exported entry point of FANTOMIO.dll, made from this one table:
 * the entry points themselves (entries.cpp), the module definition and the
 * export documentation (tools/gen-exports).
 *
 * To expand it, define FANTOMIO_E(shape, family, name, op) and use
 * FANTOMIO_EXPORT_TABLE.  Each line names a shape (what the entry point takes
 * and gives at the boundary), the families it is exported in and the
 * operation it ends in.
 *
 * Families: REG register (integers and pointers in EAX, EDX, ECX;
 * floating-point arguments on the stack in declaration order; callee pops),
 * STD stdcall, CDC cdecl.  Every CDC name also has a decorated alias.
 *
 * Shapes, arguments -> result (I integer, D double, S single, T text,
 * PD / PS pointer to double / single):
 *   I_I    I -> I          T_I    I -> T          D_I    I -> D
 *   I_II   I, I -> I       D_ID   I, D -> D       T_V    -> T
 *   D_D    D -> D          T_D    D -> T          D_DD   D, D -> D
 *   S_I    I -> S          S_IS   I, S -> S
 *   PD_I   I -> PD         PD_IP  I, PD -> PD     PS_I   I -> PS
 *   V_T    T -> T, a value as number text         N_T    T -> T, a name
 *   V_TT   T, T -> T, a value as number text
 */
#ifndef FANTOMIO_TABLE_H
#define FANTOMIO_TABLE_H

/* One operation in the register, stdcall and cdecl families ... */
#define FANTOMIO_RSC(shape, op)                                             \
    FANTOMIO_E(shape, REG, op, op)                                          \
    FANTOMIO_E(shape, STD, std##op, op)                                     \
    FANTOMIO_E(shape, CDC, _c##op, op)
/* ... in the register and cdecl families only ... */
#define FANTOMIO_RC(shape, op)                                              \
    FANTOMIO_E(shape, REG, op, op)                                          \
    FANTOMIO_E(shape, CDC, _c##op, op)
/* ... and in the stdcall and cdecl families, under names of its own. */
#define FANTOMIO_SC(shape, name, op)                                        \
    FANTOMIO_E(shape, STD, std##name, op)                                   \
    FANTOMIO_E(shape, CDC, _c##name, op)

#define FANTOMIO_EXPORT_TABLE \
    /* Core operations. */                                                  \
    FANTOMIO_RSC(I_I,  ea)      FANTOMIO_RSC(T_I,  nea)                     \
    FANTOMIO_RSC(D_I,  ead)     FANTOMIO_RSC(T_I,  nead)                    \
    FANTOMIO_RSC(I_II, sa)      FANTOMIO_RSC(T_I,  nsa)                     \
    FANTOMIO_RSC(D_ID, sad)     FANTOMIO_RSC(T_I,  nsad)                    \
    FANTOMIO_RC (I_I,  rsa)     FANTOMIO_RSC(D_I,  rsad)                    \
    FANTOMIO_RSC(I_I,  eb)      FANTOMIO_RSC(T_I,  neb)                     \
    FANTOMIO_RSC(I_II, sb)      FANTOMIO_RSC(T_I,  nsb)                     \
    FANTOMIO_RSC(I_I,  rsb)                                                 \
    FANTOMIO_RSC(T_V,  titre)   FANTOMIO_RSC(T_V,  detail)                  \
    /* Parameter-text entry points: the argument is not used. */            \
    FANTOMIO_E(T_I, STD, titreparam,        titre_param)                    \
    FANTOMIO_E(T_I, STD, detailparam,       detail_param)                   \
    FANTOMIO_E(T_D, STD, titreparamdouble,  titre_paramdouble)              \
    FANTOMIO_E(T_D, STD, detailparamdouble, detail_paramdouble)             \
    /* Real-indexed: channel number and values as doubles. */               \
    FANTOMIO_RSC(D_D,  eadouble)    FANTOMIO_RSC(T_D, neadouble)            \
    FANTOMIO_RSC(D_DD, sadouble)    FANTOMIO_RSC(T_D, nsadouble)            \
    FANTOMIO_RSC(D_D,  rsadouble)                                           \
    FANTOMIO_RSC(D_D,  ebdouble)    FANTOMIO_RSC(T_D, nebdouble)            \
    FANTOMIO_RSC(D_DD, sbdouble)    FANTOMIO_RSC(T_D, nsbdouble)            \
    FANTOMIO_RSC(D_D,  rsbdouble)                                           \
    /* Single precision. */                                                 \
    FANTOMIO_SC(S_I,  eas,  eas)                                            \
    FANTOMIO_SC(S_IS, sas,  sas)                                            \
    FANTOMIO_SC(S_I,  rsas, rsas)                                           \
    /* Results through a pointer; each in the families named. */            \
    FANTOMIO_E(PD_I,  REG, pead,    ead)                                    \
    FANTOMIO_E(PD_I,  STD, pstdead, ead)                                    \
    FANTOMIO_E(PD_IP, REG, psad,    sad)                                    \
    FANTOMIO_E(PS_I,  STD, pstdeas, ead_single)                             \
    FANTOMIO_E(PS_I,  CDC, pceas,   ead_single)                             \
    /* Texts: read as numbers, passed to a real-indexed operation. */       \
    FANTOMIO_SC(V_T,  eadstr,  eadouble)  FANTOMIO_SC(N_T, neadstr, neadouble) \
    FANTOMIO_SC(V_TT, sadstr,  sadouble)  FANTOMIO_SC(N_T, nsadstr, nsadouble) \
    FANTOMIO_SC(V_T,  ebstr,   ebdouble)  FANTOMIO_SC(N_T, nebstr,  nebdouble) \
    FANTOMIO_SC(V_TT, sbstr,   sbdouble)  FANTOMIO_SC(N_T, nsbstr,  nsbdouble)

#endif
