/* Placeholder: the number text conversions are being written. */
#include "numtext.h"

size_t CHAINEDENOMBRE(uint64_t, char out[CHAINE_MAX]) { out[0] = 0; return 0; }
uint64_t NOMBREDECHAINE(const char *, size_t) { return 0; }
uint64_t NOMBREDUTEXTE(const char *) { return 0; }
