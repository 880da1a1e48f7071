# Native build: the portable core, its unit tests and the generators.
find_package(GTest REQUIRED)

add_library(fantomio_core STATIC ${CORE_SOURCES})
target_include_directories(fantomio_core PUBLIC ${CORE_INCLUDES})

# libfantomio.so: the cdecl and parameter-text entry points for Linux hosts.
add_library(fantomio SHARED ${CORE_SOURCES} exports/entries_native.cpp)
target_include_directories(fantomio PRIVATE ${EXPORT_INCLUDES})
set_target_properties(fantomio PROPERTIES CXX_VISIBILITY_PRESET hidden)

# The benchmark's code paths on the native core, for callgrind
# (bench/profile.sh).
add_executable(native_profile EXCLUDE_FROM_ALL bench/native_profile.cpp)
target_include_directories(native_profile PRIVATE exports)
target_link_libraries(native_profile PRIVATE fantomio_core)

add_executable(gen-exports tools/gen-exports.cpp)
target_include_directories(gen-exports PRIVATE exports)

# The committed module definitions and export reference are what the table says.
foreach(kind def md implib)
  if(kind STREQUAL def)
    set(file ${CMAKE_SOURCE_DIR}/exports/fantomio.def)
  elseif(kind STREQUAL implib)
    set(file ${CMAKE_SOURCE_DIR}/exports/fantomio-implib.def)
  else()
    set(file ${CMAKE_SOURCE_DIR}/docs/exports.md)
  endif()
  add_test(NAME exports_${kind}_current
    COMMAND sh -c "$<TARGET_FILE:gen-exports> ${kind} | diff -u ${file} -")
endforeach()

add_subdirectory(tests/unit)
add_subdirectory(tests/diff)
add_subdirectory(tests/kit)
