/*
 * Every exported entry point of FANTOMIO.dll, made from this one table:
 * the entry points themselves (entries.cpp), the module definition and the
 * export documentation (tools/gen-exports).
 *
 * To expand it, define FANTOMIO_E(shape, family, name, op, so) and use
 * FANTOMIO_EXPORT_TABLE.  Each line names a shape (what the entry point takes
 * and gives at the boundary, shapes.h), the families it is exported in, the
 * operation it ends in, and whether libfantomio.so has it too (so 1): the
 * cdecl rows and the parameter-text rows, which mean something on Linux.
 *
 * Shapes and families: shapes.h.
 */
#ifndef FANTOMIO_TABLE_H
#define FANTOMIO_TABLE_H

/* One operation in the register, stdcall and cdecl families ... */
#define FANTOMIO_RSC(shape, op)                                             \
    FANTOMIO_E(shape, REG, op, op, 0)                                       \
    FANTOMIO_E(shape, STD, std##op, op, 0)                                  \
    FANTOMIO_E(shape, CDC, _c##op, op, 1)
/* ... in the register and cdecl families only ... */
#define FANTOMIO_RC(shape, op)                                              \
    FANTOMIO_E(shape, REG, op, op, 0)                                       \
    FANTOMIO_E(shape, CDC, _c##op, op, 1)
/* ... and in the stdcall and cdecl families, under names of its own. */
#define FANTOMIO_SC(shape, name, op)                                        \
    FANTOMIO_E(shape, STD, std##name, op, 0)                                \
    FANTOMIO_E(shape, CDC, _c##name, op, 1)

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
    FANTOMIO_E(T_I, STD, titreparam,        titre_param, 1)                 \
    FANTOMIO_E(T_I, STD, detailparam,       detail_param, 1)                \
    FANTOMIO_E(T_D, STD, titreparamdouble,  titre_paramdouble, 1)           \
    FANTOMIO_E(T_D, STD, detailparamdouble, detail_paramdouble, 1)          \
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
    FANTOMIO_E(PD_I,  REG, pead,    ead, 0)                                 \
    FANTOMIO_E(PD_I,  STD, pstdead, ead, 0)                                 \
    FANTOMIO_E(PD_IP, REG, psad,    sad, 0)                                 \
    FANTOMIO_E(PS_I,  STD, pstdeas, ead_single, 0)                          \
    FANTOMIO_E(PS_I,  CDC, pceas,   ead_single, 1)                          \
    /* Texts: read as numbers, passed to a real-indexed operation. */       \
    FANTOMIO_SC(V_T,  eadstr,  eadouble)  FANTOMIO_SC(N_T, neadstr, neadouble) \
    FANTOMIO_SC(V_TT, sadstr,  sadouble)  FANTOMIO_SC(N_T, nsadstr, nsadouble) \
    FANTOMIO_SC(V_T,  ebstr,   ebdouble)  FANTOMIO_SC(N_T, nebstr,  nebdouble) \
    FANTOMIO_SC(V_TT, sbstr,   sbdouble)  FANTOMIO_SC(N_T, nsbstr,  nsbdouble)

#endif
