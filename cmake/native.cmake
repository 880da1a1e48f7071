# Native build: the portable core, its unit tests and the generators.
find_package(GTest REQUIRED)

# The portable core as the tests build it (FANTOMIO_TEST_BUILD): its
# fallback markers count (fp/coverage.h) and a test can fix its clock.
# libfantomio.so, like the DLL, has neither.
add_library(fantomio_core STATIC ${CORE_SOURCES})
target_compile_definitions(fantomio_core PUBLIC FANTOMIO_TEST_BUILD)

# libfantomio.so: the cdecl and parameter-text entry points for Linux hosts.
add_library(fantomio SHARED ${CORE_SOURCES} exports/entries_native.cpp)
set_target_properties(fantomio PROPERTIES CXX_VISIBILITY_PRESET hidden)
include(cmake/lab.cmake)

# The benchmark's code paths on the native core, for callgrind
# (tools/profile.sh).
add_executable(native_profile EXCLUDE_FROM_ALL bench/native_profile.cpp)
target_link_libraries(native_profile PRIVATE fantomio_core)
# The same conversions timed against the native to_chars and from_chars.
add_executable(native_time EXCLUDE_FROM_ALL bench/native_time.cpp)
target_link_libraries(native_time PRIVATE fantomio_core)

add_executable(gen-exports tools/gen-exports.cpp)

# The files written from the export table, committed: each test checks one
# is current; the target regen (tools/regen.sh) writes them all.
set(FANTOMIO_GENERATED def:exports/fantomio.def def64:exports/fantomio64.def implib:exports/fantomio-implib.def
    msvc:exports/fantomio-msvc.def md:docs/exports.md h:include/fantomio.h
    pas:include/fantomio.pas py:python/fantomio/_exports.py)
set(regen_commands)
foreach(pair ${FANTOMIO_GENERATED})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 kind)
  list(GET pair 1 file)
  add_test(NAME exports_${kind}_current
    COMMAND sh -c "$<TARGET_FILE:gen-exports> ${kind} | diff -u ${CMAKE_SOURCE_DIR}/${file} - || { echo '${file} is not what exports/table.h says: run tools/regen.sh'; exit 1; }")
  list(APPEND regen_commands
    COMMAND sh -c "$<TARGET_FILE:gen-exports> ${kind} > ${CMAKE_SOURCE_DIR}/${file}")
endforeach()
add_custom_target(regen ${regen_commands} DEPENDS gen-exports
  COMMENT "writing the files made from exports/table.h" VERBATIM)

add_subdirectory(tests/unit)
add_subdirectory(tests/diff)
add_subdirectory(tests/coverage)
add_subdirectory(tests/kit)
add_subdirectory(tests/tree)
add_subdirectory(tests/lab)
