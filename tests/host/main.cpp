/*
 * fantomio-tests.exe GROUP: loads FANTOMIO.dll like any host and checks one
 * group of its behaviour; prints "GROUP: N passed, N failed".
 */
#include "harness.h"

void test_exports(void);
void test_values(void);
void test_load(void);
void test_fpu(void);
void test_texts(void);
void test_fixture(void);

static const struct { const char *name; void (*run)(void); } GROUPS[] = {
    {"exports", test_exports}, {"values", test_values}, {"load", test_load},
    {"fpu", test_fpu}, {"texts", test_texts}, {"fixture", test_fixture},
};

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc == 2)
        for (const auto &g : GROUPS)
            if (!strcmp(argv[1], g.name)) {
                g.run();
                return report(g.name);
            }
    fprintf(stderr, "usage: fantomio-tests exports|values|load|fpu|texts|fixture\n");
    return 2;
}
