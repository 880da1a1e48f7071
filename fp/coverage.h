/*
 * Markers on the exits where a fast path gives up and a slower one takes
 * over, in the manner of SQLite's testcase(): FALLBACK(name) stands on a
 * line of its own on the exit's path, and FALLBACK_WHEN(condition, name)
 * where an exit has reasons of different kinds, one for each.  A wrong
 * bound on such an exit, one that no input can pass, would otherwise hide
 * until a host meets it.
 *
 * In the test builds (FANTOMIO_TEST_BUILD) each marker is a record of its
 * name, file and line, with a count that goes up each time the marker is
 * reached.  The records of a module lie side by side in a section of their
 * own, whether their markers were reached or not, so that a test can read
 * them all and name those never reached (tests/coverage).  In the product
 * a marker is nothing: no record, no count, no instruction.  A marker in a
 * template goes uncounted in the PE build (the static of each instance
 * lies in a section of its own, outside the frame): keep markers in plain
 * functions.
 */
#ifndef FANTOMIO_FP_COVERAGE_H
#define FANTOMIO_FP_COVERAGE_H

/* 32 bytes, aligned to 32, the most the compiler gives a static object
   of its own accord: records from every object follow each other without
   a gap. */
struct __attribute__((aligned(32))) FallbackMark {
    const char *name, *file;
    unsigned line, count;
};

#if defined(FANTOMIO_TEST_BUILD)
/* PE sorts the parts of .data by what follows the "$", so that the test's
   own records of the _a and _z parts frame those of every marker; ELF
   frames a section named like an identifier with __start_ and __stop_. */
#if defined(_WIN32)
#define FALLBACK_SECTION ".data$fallbacks_m"
#else
#define FALLBACK_SECTION "fantomio_fallbacks"
#endif
// clang-format off
#define FALLBACK(name)                                                       \
    do {                                                                     \
        static FallbackMark fallback_mark                                    \
            __attribute__((section(FALLBACK_SECTION), used)) =               \
                {#name, __FILE__, __LINE__, 0};                              \
        fallback_mark.count++;                                               \
    } while (0)
#define FALLBACK_WHEN(condition, name)                                       \
    do {                                                                     \
        if (condition)                                                       \
            FALLBACK(name);                                                  \
    } while (0)
// clang-format on
#else
#define FALLBACK(name) ((void)0)
#define FALLBACK_WHEN(condition, name) ((void)0)
#endif

#endif
