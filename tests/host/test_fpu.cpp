#include "harness.h"
void test_fpu(void) {}
