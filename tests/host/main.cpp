/*
 * fantomio-tests.exe GROUP: loads FANTOMIO.dll like any host and checks one
 * group of its behaviour; prints "GROUP: N passed, N failed".
 */
#include "tests/host/harness.h"

void test_exports(void);
void test_values(void);
void test_load(void);
void test_fpu(void);
void test_texts(void);
void test_fixture(void);
void test_hostile_x87(void);
void test_hostile_df(void);
void test_hostile_texts(void);
void test_hostile_threads(void);

// clang-format off
static const struct { const char *name; void (*run)(void); } GROUPS[] = {
    {"exports", test_exports}, {"values", test_values}, {"load", test_load},
    {"fpu", test_fpu}, {"texts", test_texts}, {"fixture", test_fixture},
    {"hostile_x87", test_hostile_x87}, {"hostile_df", test_hostile_df},
    {"hostile_texts", test_hostile_texts}, {"hostile_threads", test_hostile_threads},
};
// clang-format on

int main(int argc, char **argv)
{
    // Unbuffered output keeps what was already printed if a group crashes the process.
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc == 2)
        for (const auto &g : GROUPS)
            if (!strcmp(argv[1], g.name)) {
                // Only the first matching row runs, and the value of report becomes the exit
                // status.
                g.run();
                return report(g.name);
            }
    fprintf(stderr, "usage: fantomio-tests GROUP, one of:");
    for (const auto &g : GROUPS)
        fprintf(stderr, " %s", g.name);
    fprintf(stderr, "\n");
    // Reached with no argument, with more than one, or with an unknown name.
    return 2;
}
