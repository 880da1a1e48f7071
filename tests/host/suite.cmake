# The host suite as the win32 and win64 builds make it (tests/host,
# tests/host64) and the package tests run it: its sources, which either
# build adds its call of an entry point to, and its groups, each run in a
# process of its own (main.cpp).
set(HOST_SUITE_SOURCES main.cpp harness.cpp invoke.cpp clock.cpp faults.cpp
  test_exports.cpp test_values.cpp test_load.cpp test_fpu.cpp test_texts.cpp test_fixture.cpp
  hostile.cpp test_hostile_calls.cpp test_hostile_texts.cpp test_hostile_threads.cpp)
list(TRANSFORM HOST_SUITE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/tests/host/)
set(HOST_SUITE_GROUPS exports values load fpu texts fixture hostile_texts hostile_x87 hostile_df
  hostile_threads)
# A hostile group ends itself when calls hang; this is the last resort.
set(HOST_SUITE_SLOW hostile_texts hostile_x87 hostile_df hostile_threads)
# What the groups read: the DLL comes from FANTOMIO_DLL.
set(HOST_SUITE_ENV WINEDEBUG=-all FANTOMIO_FIXTURE=Z:${CMAKE_SOURCE_DIR}/tests/fixtures/numtext.tsv
  FANTOMIO_KNOWN_DIR=Z:${CMAKE_SOURCE_DIR}/tests/fixtures)
