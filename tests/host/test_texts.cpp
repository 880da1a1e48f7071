#include "harness.h"
void test_texts(void) {}
