# Win32 build: FANTOMIO.dll and the hosts that load it under Wine.

# The DLL links nothing but kernel32 and libgcc (static): no C runtime DLL,
# no C++ runtime, no TLS, no start-up code of its own beyond the entry point.
set(DLL_FLAGS -O2 -flto -march=i686 -mfpmath=387 -mno-sse -fno-exceptions -fno-rtti
              -fno-asynchronous-unwind-tables -fno-stack-protector -fno-plt)

add_library(FANTOMIO SHARED ${CORE_SOURCES}
  exports/entries.cpp exports/dllmain.cpp exports/fantomio.def exports/fantomio.rc)
target_include_directories(FANTOMIO PRIVATE ${CORE_INCLUDES})
target_compile_options(FANTOMIO PRIVATE ${DLL_FLAGS})
set_target_properties(FANTOMIO PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO)
target_link_options(FANTOMIO PRIVATE -O2 -flto -s -nostdlib -nostartfiles
  -Wl,-e,_FantomioEntry@12 -Wl,--dynamicbase -Wl,--nxcompat
  -Wl,--enable-reloc-section -Wl,--no-insert-timestamp)
target_link_libraries(FANTOMIO PRIVATE kernel32 gcc)

# The version resource shows the project version in four numbers (1.0.0 is
# 1.0.0.0), from a header written here.
set(FANTOMIO_FILE_VERSION ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    string(APPEND FANTOMIO_FILE_VERSION ".0")
  else()
    string(APPEND FANTOMIO_FILE_VERSION ".${PROJECT_VERSION_${part}}")
  endif()
endforeach()
string(REPLACE "." "," FANTOMIO_FILE_VERSION_RC ${FANTOMIO_FILE_VERSION})
configure_file(exports/fantomio_version.h.in ${CMAKE_BINARY_DIR}/version/fantomio_version.h @ONLY)
target_include_directories(FANTOMIO PRIVATE ${CMAKE_BINARY_DIR}/version)
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# Hosts are linked statically so that they need no MinGW runtime DLLs.
function(fantomio_host name)
  add_executable(${name} ${ARGN})
  target_link_options(${name} PRIVATE -static)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  add_dependencies(${name} FANTOMIO)
endfunction()

fantomio_host(fantomio-probe tools/probe.cpp tools/rawcall.cpp)
target_include_directories(fantomio-probe PRIVATE exports tools)

add_subdirectory(tests/host)
add_subdirectory(bench)
include(cmake/hostkit.cmake)
add_subdirectory(tests/kit)
