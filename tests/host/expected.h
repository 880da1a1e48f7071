/*
 * What FANTOMIO.dll must export, written out by hand from the device's
 * documentation of its entry points, independently of the export table
 * that builds the DLL.
 *
 * args: one letter per argument in declaration order: i integer, d double,
 * f single, t text, p pointer.  result: i, d, f, t, or P (pointer to double)
 * and Q (pointer to single).  family: 'r' register, 's' stdcall, 'c' cdecl.
 */
#ifndef FANTOMIO_TESTS_HOST_EXPECTED_H
#define FANTOMIO_TESTS_HOST_EXPECTED_H

struct ExpectedExport {
    const char *name;
    char family;
    const char *args;
    char result;
    const char *alias; /* decorated alias of a cdecl name, or 0 */
};

// clang-format off
static const ExpectedExport EXPECTED[] = {
    /* core operations */
    {"ea", 'r', "i", 'i', 0}, {"stdea", 's', "i", 'i', 0}, {"_cea", 'c', "i", 'i', "P$FANTOMIO_CEA$LONGINT$$LONGINT"},
    {"nea", 'r', "i", 't', 0}, {"stdnea", 's', "i", 't', 0}, {"_cnea", 'c', "i", 't', "P$FANTOMIO_CNEA$LONGINT$$PCHAR"},
    {"ead", 'r', "i", 'd', 0}, {"stdead", 's', "i", 'd', 0}, {"_cead", 'c', "i", 'd', "P$FANTOMIO_CEAD$LONGINT$$DOUBLE"},
    {"nead", 'r', "i", 't', 0}, {"stdnead", 's', "i", 't', 0}, {"_cnead", 'c', "i", 't', "P$FANTOMIO_CNEAD$LONGINT$$PCHAR"},
    {"sa", 'r', "ii", 'i', 0}, {"stdsa", 's', "ii", 'i', 0}, {"_csa", 'c', "ii", 'i', "P$FANTOMIO_CSA$LONGINT$LONGINT$$LONGINT"},
    {"nsa", 'r', "i", 't', 0}, {"stdnsa", 's', "i", 't', 0}, {"_cnsa", 'c', "i", 't', "P$FANTOMIO_CNSA$LONGINT$$PCHAR"},
    {"sad", 'r', "id", 'd', 0}, {"stdsad", 's', "id", 'd', 0}, {"_csad", 'c', "id", 'd', "P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE"},
    {"nsad", 'r', "i", 't', 0}, {"stdnsad", 's', "i", 't', 0}, {"_cnsad", 'c', "i", 't', "P$FANTOMIO_CNSAD$LONGINT$$PCHAR"},
    {"rsa", 'r', "i", 'i', 0}, {"_crsa", 'c', "i", 'i', "P$FANTOMIO_CRSA$LONGINT$$LONGINT"},
    {"rsad", 'r', "i", 'd', 0}, {"stdrsad", 's', "i", 'd', 0}, {"_crsad", 'c', "i", 'd', "P$FANTOMIO_CRSAD$LONGINT$$DOUBLE"},
    {"eb", 'r', "i", 'i', 0}, {"stdeb", 's', "i", 'i', 0}, {"_ceb", 'c', "i", 'i', "P$FANTOMIO_CEB$LONGINT$$LONGINT"},
    {"neb", 'r', "i", 't', 0}, {"stdneb", 's', "i", 't', 0}, {"_cneb", 'c', "i", 't', "P$FANTOMIO_CNEB$LONGINT$$PCHAR"},
    {"sb", 'r', "ii", 'i', 0}, {"stdsb", 's', "ii", 'i', 0}, {"_csb", 'c', "ii", 'i', "P$FANTOMIO_CSB$LONGINT$LONGINT$$LONGINT"},
    {"nsb", 'r', "i", 't', 0}, {"stdnsb", 's', "i", 't', 0}, {"_cnsb", 'c', "i", 't', "P$FANTOMIO_CNSB$LONGINT$$PCHAR"},
    {"rsb", 'r', "i", 'i', 0}, {"stdrsb", 's', "i", 'i', 0}, {"_crsb", 'c', "i", 'i', "P$FANTOMIO_CRSB$LONGINT$$LONGINT"},
    {"titre", 'r', "", 't', 0}, {"stdtitre", 's', "", 't', 0}, {"_ctitre", 'c', "", 't', "P$FANTOMIO_CTITRE$$PCHAR"},
    {"detail", 'r', "", 't', 0}, {"stddetail", 's', "", 't', 0}, {"_cdetail", 'c', "", 't', "P$FANTOMIO_CDETAIL$$PCHAR"},
    /* parameter-text entry points */
    {"titreparam", 's', "i", 't', 0}, {"detailparam", 's', "i", 't', 0},
    {"titreparamdouble", 's', "d", 't', 0}, {"detailparamdouble", 's', "d", 't', 0},
    /* real-indexed */
    {"eadouble", 'r', "d", 'd', 0}, {"stdeadouble", 's', "d", 'd', 0}, {"_ceadouble", 'c', "d", 'd', "P$FANTOMIO_CEADOUBLE$DOUBLE$$DOUBLE"},
    {"neadouble", 'r', "d", 't', 0}, {"stdneadouble", 's', "d", 't', 0}, {"_cneadouble", 'c', "d", 't', "P$FANTOMIO_CNEADOUBLE$DOUBLE$$PCHAR"},
    {"sadouble", 'r', "dd", 'd', 0}, {"stdsadouble", 's', "dd", 'd', 0}, {"_csadouble", 'c', "dd", 'd', "P$FANTOMIO_CSADOUBLE$DOUBLE$DOUBLE$$DOUBLE"},
    {"nsadouble", 'r', "d", 't', 0}, {"stdnsadouble", 's', "d", 't', 0}, {"_cnsadouble", 'c', "d", 't', "P$FANTOMIO_CNSADOUBLE$DOUBLE$$PCHAR"},
    {"rsadouble", 'r', "d", 'd', 0}, {"stdrsadouble", 's', "d", 'd', 0}, {"_crsadouble", 'c', "d", 'd', "P$FANTOMIO_CRSADOUBLE$DOUBLE$$DOUBLE"},
    {"ebdouble", 'r', "d", 'd', 0}, {"stdebdouble", 's', "d", 'd', 0}, {"_cebdouble", 'c', "d", 'd', "P$FANTOMIO_CEBDOUBLE$DOUBLE$$DOUBLE"},
    {"nebdouble", 'r', "d", 't', 0}, {"stdnebdouble", 's', "d", 't', 0}, {"_cnebdouble", 'c', "d", 't', "P$FANTOMIO_CNEBDOUBLE$DOUBLE$$PCHAR"},
    {"sbdouble", 'r', "dd", 'd', 0}, {"stdsbdouble", 's', "dd", 'd', 0}, {"_csbdouble", 'c', "dd", 'd', "P$FANTOMIO_CSBDOUBLE$DOUBLE$DOUBLE$$DOUBLE"},
    {"nsbdouble", 'r', "d", 't', 0}, {"stdnsbdouble", 's', "d", 't', 0}, {"_cnsbdouble", 'c', "d", 't', "P$FANTOMIO_CNSBDOUBLE$DOUBLE$$PCHAR"},
    {"rsbdouble", 'r', "d", 'd', 0}, {"stdrsbdouble", 's', "d", 'd', 0}, {"_crsbdouble", 'c', "d", 'd', "P$FANTOMIO_CRSBDOUBLE$DOUBLE$$DOUBLE"},
    /* single precision */
    {"stdeas", 's', "i", 'f', 0}, {"_ceas", 'c', "i", 'f', "P$FANTOMIO_CEAS$LONGINT$$SINGLE"},
    {"stdsas", 's', "if", 'f', 0}, {"_csas", 'c', "if", 'f', "P$FANTOMIO_CSAS$LONGINT$SINGLE$$SINGLE"},
    {"stdrsas", 's', "i", 'f', 0}, {"_crsas", 'c', "i", 'f', "P$FANTOMIO_CRSAS$LONGINT$$SINGLE"},
    /* results through a pointer */
    {"pead", 'r', "i", 'P', 0}, {"pstdead", 's', "i", 'P', 0}, {"psad", 'r', "ip", 'P', 0},
    {"pstdeas", 's', "i", 'Q', 0}, {"pceas", 'c', "i", 'Q', 0},
    /* texts */
    {"stdeadstr", 's', "t", 't', 0}, {"_ceadstr", 'c', "t", 't', "P$FANTOMIO_CEADSTR$PCHAR$$PCHAR"},
    {"stdneadstr", 's', "t", 't', 0}, {"_cneadstr", 'c', "t", 't', "P$FANTOMIO_CNEADSTR$PCHAR$$PCHAR"},
    {"stdsadstr", 's', "tt", 't', 0}, {"_csadstr", 'c', "tt", 't', "P$FANTOMIO_CSADSTR$PCHAR$PCHAR$$PCHAR"},
    {"stdnsadstr", 's', "t", 't', 0}, {"_cnsadstr", 'c', "t", 't', "P$FANTOMIO_CNSADSTR$PCHAR$$PCHAR"},
    {"stdebstr", 's', "t", 't', 0}, {"_cebstr", 'c', "t", 't', "P$FANTOMIO_CEBSTR$PCHAR$$PCHAR"},
    {"stdnebstr", 's', "t", 't', 0}, {"_cnebstr", 'c', "t", 't', "P$FANTOMIO_CNEBSTR$PCHAR$$PCHAR"},
    {"stdsbstr", 's', "tt", 't', 0}, {"_csbstr", 'c', "tt", 't', "P$FANTOMIO_CSBSTR$PCHAR$PCHAR$$PCHAR"},
    {"stdnsbstr", 's', "t", 't', 0}, {"_cnsbstr", 'c', "t", 't', "P$FANTOMIO_CNSBSTR$PCHAR$$PCHAR"},
};
// clang-format on

/* Names that must not be found. */
// clang-format off
static const char *const ABSENT[] = {
    "stdrsa", "_stdrsa", "stdea@4", "_stdea@4", "_stdea", "stdsad@12", "_ea", "_ea@4",
    "_cea@4", "__cea", "P$FANTOMIO_PCEAS$LONGINT$$SINGLE", "_pceas", "rsas", "eas", "sas",
    "stdpead", "_cpead", "psadouble", "eadstr", "_crsadstr", "stdrsastr", "stdtitrestr",
    "EA", "Ea", "P$FANTOMIO_STDEA$LONGINT$$LONGINT", "P$FANTOMIO_EA$LONGINT$$LONGINT",
    "stdeas@4", "sad@8", "DllMain", "DllEntryPoint",
};
// clang-format on

/* The lab build's control functions (docs/lab.md): exported by the lab
   DLL beside the names above, and by nothing else. */
static const char *const LAB_FUNCTIONS[] = {"fantomio_lab_status", "fantomio_lab_reset",
                                            "fantomio_lab_clock", "fantomio_lab_log"};

#endif
