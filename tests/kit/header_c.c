/* include/fantomio.h compiled as C (C99), called by link_host.cpp. */
#include "fantomio.h"

double c_sadouble(double x, double xval) { return fantomio_sadouble(x, xval); }
const char *c_nsb(int n) { return nsb(n); }
float c_ceas(int n) { return _ceas(n); }
const char *c_csbstr(const char *n, const char *etat) { return _csbstr(n, etat); }
