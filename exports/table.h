/*
 * Every exported entry point of FANTOMIO.dll, made from this one table:
 * the entry points themselves (entries.cpp, entries_native.cpp), and, by
 * tools/gen-exports, the module definitions, the export reference, the host
 * kit's header and Pascal unit and the Python module's export table.  The
 * tools read it through table_view.h.
 *
 * To expand it, define FANTOMIO_E(shape, family, name, stem, op, so) and
 * use FANTOMIO_EXPORT_TABLE.  Each line names a shape (what the entry point
 * takes and gives at the boundary, shapes.h), the families it is exported
 * in, its stem (the name without its family: eadstr for stdeadstr and
 * _ceadstr, peas for pstdeas and pceas; the operation's line in
 * FANTOMIO_OPERATION_TABLE below), the operation of ops.h it ends in, and
 * whether libfantomio.so has it too (so 1): the cdecl rows and the
 * parameter-text rows, which mean something on Linux.
 *
 * Shapes and families: shapes.h.  Changing this table: docs/maintaining.md.
 */
#ifndef FANTOMIO_EXPORTS_TABLE_H
#define FANTOMIO_EXPORTS_TABLE_H

/* One operation in the register, stdcall and cdecl families ... */
// clang-format off
#define FANTOMIO_RSC(shape, op)                                             \
    FANTOMIO_E(shape, REG, op, op, op, 0)                                   \
    FANTOMIO_E(shape, STD, std##op, op, op, 0)                              \
    FANTOMIO_E(shape, CDC, _c##op, op, op, 1)
/* ... in the register and cdecl families only ... */
#define FANTOMIO_RC(shape, op)                                              \
    FANTOMIO_E(shape, REG, op, op, op, 0)                                   \
    FANTOMIO_E(shape, CDC, _c##op, op, op, 1)
/* ... and in the stdcall and cdecl families, under names of its own. */
#define FANTOMIO_SC(shape, name, op)                                        \
    FANTOMIO_E(shape, STD, std##name, name, op, 0)                          \
    FANTOMIO_E(shape, CDC, _c##name, name, op, 1)
// clang-format on

// clang-format off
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
    FANTOMIO_E(T_I, STD, titreparam,        titreparam,        titre_param, 1)        \
    FANTOMIO_E(T_I, STD, detailparam,       detailparam,       detail_param, 1)       \
    FANTOMIO_E(T_D, STD, titreparamdouble,  titreparamdouble,  titre_paramdouble, 1)  \
    FANTOMIO_E(T_D, STD, detailparamdouble, detailparamdouble, detail_paramdouble, 1) \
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
    FANTOMIO_E(PD_I,  REG, pead,    pead, ead, 0)                           \
    FANTOMIO_E(PD_I,  STD, pstdead, pead, ead, 0)                           \
    FANTOMIO_E(PD_IP, REG, psad,    psad, sad, 0)                           \
    FANTOMIO_E(PS_I,  STD, pstdeas, peas, ead_single, 0)                    \
    FANTOMIO_E(PS_I,  CDC, pceas,   peas, ead_single, 1)                    \
    /* Texts: read as numbers, passed to a real-indexed operation. */       \
    FANTOMIO_SC(V_T,  eadstr,  eadouble)  FANTOMIO_SC(N_T, neadstr, neadouble) \
    FANTOMIO_SC(V_TT, sadstr,  sadouble)  FANTOMIO_SC(N_T, nsadstr, nsadouble) \
    FANTOMIO_SC(V_T,  ebstr,   ebdouble)  FANTOMIO_SC(N_T, nebstr,  nebdouble) \
    FANTOMIO_SC(V_TT, sbstr,   sbdouble)  FANTOMIO_SC(N_T, nsbstr,  nsbdouble)
// clang-format on

/*
 * Every operation as a host sees it, one line each, for the export
 * reference, the host kit, the Python module and the probe (table_view.h).
 * FANTOMIO_O(stem, group, args, what): the stem of the export table's rows
 * it describes, so stdea, _cea and ea share one line; the group is the part
 * of the kit it is declared in; args are the arguments' names, the device's
 * own words.
 * In the texts, N is a channel number and X one as a double or a text:
 * "rounded" is to the nearest whole number, ties to even; "read as a
 * number" is by the number-text rule (not a number, or null, is 0).
 */
// clang-format off
#define FANTOMIO_OPERATION_TABLE \
    FANTOMIO_O(ea,     CORE, "N", "analog input N, integer view: 0 seconds in the minute (0-59), 1 seconds since midnight (0-86399), 2 the number 222, 3 the number 333") \
    FANTOMIO_O(nea,    CORE, "N", "name of analog input N, integer view: \"seconde dans min\", \"secondes dans jour\", \"nombre 222\", \"nombre 333\"") \
    FANTOMIO_O(ead,    CORE, "N", "analog input N, double view: 0 seconds in the minute, 1 seconds since midnight, 2 the date and time (days since 30 December 1899, the time of day as fraction), 3 333.33") \
    FANTOMIO_O(nead,   CORE, "N", "name of analog input N, double view: \"seconde dans min\", \"seconde dans jour\", \"date (fraction de jour)\", \"nombre 333.33\"") \
    FANTOMIO_O(sa,     CORE, "N, VALEUR", "writes analog output 0, integer view: keeps the low 16 bits of VALEUR, returns VALEUR unchanged") \
    FANTOMIO_O(nsa,    CORE, "N", "name of analog output N, integer view: \"SA fictive\" for 0") \
    FANTOMIO_O(sad,    CORE, "N, VALEUR", "writes analog output 0, double view, bit for bit (the integer view keeps its value); returns VALEUR") \
    FANTOMIO_O(nsad,   CORE, "N", "name of analog output N, double view: \"SA fictive\" for 0") \
    FANTOMIO_O(rsa,    CORE, "N", "reads back analog output 0, integer view: the 16 bits kept, 0 to 65535") \
    FANTOMIO_O(rsad,   CORE, "N", "reads back analog output 0, double view") \
    FANTOMIO_O(eb,     CORE, "N", "binary input N: 0 for channel 0, 1 for channel 1") \
    FANTOMIO_O(neb,    CORE, "N", "name of binary input N: \"EB fictive 0\", \"EB fictive 1\"") \
    FANTOMIO_O(sb,     CORE, "N, ETAT", "switches relay N (0-3) on when ETAT is 1, off for any other state; returns ETAT") \
    FANTOMIO_O(nsb,    CORE, "N", "name of relay N: \"relais A\" to \"relais D\"") \
    FANTOMIO_O(rsb,    CORE, "N", "reads back relay N: 1 on, 0 off") \
    FANTOMIO_O(titre,  CORE, "", "the device's title, \"Appareil fictif\"") \
    FANTOMIO_O(detail, CORE, "", "the device's description, ending \"par Orvalin, 16 mars 2012\"; its one non-ASCII letter is the UTF-8 bytes C3 A8") \
    FANTOMIO_O(titreparam,        PARAM, "N", "the device's title, whatever N") \
    FANTOMIO_O(detailparam,       PARAM, "N", "the device's description, whatever N") \
    FANTOMIO_O(titreparamdouble,  PARAM, "N", "the device's title, whatever N") \
    FANTOMIO_O(detailparamdouble, PARAM, "N", "the device's description, whatever N") \
    FANTOMIO_O(eadouble,  REAL, "X", "as ead, channel X rounded: 2 gives the date and time, not 222") \
    FANTOMIO_O(neadouble, REAL, "X", "as nead, channel X rounded") \
    FANTOMIO_O(sadouble,  REAL, "X, XVAL", "as sad, channel X rounded; XVAL written bit for bit and returned") \
    FANTOMIO_O(nsadouble, REAL, "X", "as nsad, channel X rounded") \
    FANTOMIO_O(rsadouble, REAL, "X", "as rsad, channel X rounded") \
    FANTOMIO_O(ebdouble,  REAL, "X", "as eb, channel X rounded; the result as a double") \
    FANTOMIO_O(nebdouble, REAL, "X", "as neb, channel X rounded") \
    FANTOMIO_O(sbdouble,  REAL, "N, ETAT", "as sb, channel N and state ETAT both rounded (0.6 is on, 1.5 off); returns the rounded state as a double") \
    FANTOMIO_O(nsbdouble, REAL, "N", "as nsb, channel N rounded") \
    FANTOMIO_O(rsbdouble, REAL, "N", "as rsb, channel N rounded; the result as a double") \
    FANTOMIO_O(eas,  SINGLE, "N", "the single 77.77, whatever N: reads no channel") \
    FANTOMIO_O(sas,  SINGLE, "N, VAL", "as sad, VAL widened exactly to a double; the result rounded to a single") \
    FANTOMIO_O(rsas, SINGLE, "N", "as rsad, rounded to a single") \
    FANTOMIO_O(pead, POINTER, "N", "pointer to a double holding ead(N)") \
    FANTOMIO_O(psad, POINTER, "N, VALEUR", "reads *VALEUR once and writes it as sad does; pointer to a double holding the result") \
    FANTOMIO_O(peas, POINTER, "N", "pointer to a single holding ead(N) rounded to a single (not 77.77)") \
    FANTOMIO_O(eadstr,  TEXT, "X", "as eadouble, X read as a number; the value as number text") \
    FANTOMIO_O(neadstr, TEXT, "X", "as neadouble, X read as a number") \
    FANTOMIO_O(sadstr,  TEXT, "X, XVAL", "as sadouble, X and XVAL read as numbers; the value as number text") \
    FANTOMIO_O(nsadstr, TEXT, "X", "as nsadouble, X read as a number") \
    FANTOMIO_O(ebstr,   TEXT, "X", "as ebdouble, X read as a number; the value as number text") \
    FANTOMIO_O(nebstr,  TEXT, "X", "as nebdouble, X read as a number") \
    FANTOMIO_O(sbstr,   TEXT, "N, ETAT", "as sbdouble, N and ETAT read as numbers; the state as number text") \
    FANTOMIO_O(nsbstr,  TEXT, "N", "as nsbdouble, N read as a number")
// clang-format on

#endif
