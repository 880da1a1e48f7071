# Win32 build: FANTOMIO.dll and the hosts that load it under Wine.
include(cmake/windows.cmake)

# The DLL links nothing but kernel32 and libgcc (static): no C runtime DLL,
# no C++ runtime, no TLS, no start-up code of its own beyond the entry point.
# Its code keeps the stack 4-byte aligned, as hosts give it (nothing in it
# needs more), so that an entry point that calls out on a rare path pads no
# frame on the common one; and identical entry points are not folded, as
# the folding copies a double argument before reading it, which stalls the
# x87's load.
# Each function has a section of its own, and the link keeps only what the
# exports reach: the functions that the tests and tools call on the core
# (CHAINEDENOMBRE, NOMBREDECHAINE, JOURDEDATE, FRACTIONDEHEURE) stay out.
set(DLL_FLAGS -O2 -flto -march=i686 -mfpmath=387 -mno-sse -mpreferred-stack-boundary=2 -fno-ipa-icf -fno-exceptions -fno-rtti
              -fno-asynchronous-unwind-tables -fno-stack-protector -fno-plt -ffunction-sections)
# Relocatable, no executable data, no SEH handlers (the DLL has none).
set(DLL_LINK_FLAGS -O2 -flto -ffunction-sections -nostdlib -nostartfiles -Wl,--gc-sections
  -Wl,-e,_FantomioEntry@12 -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh
  -Wl,--enable-reloc-section -Wl,--no-insert-timestamp)
set(DLL_SOURCES ${CORE_SOURCES}
  exports/entries.cpp exports/dllmain.cpp exports/fantomio.def exports/fantomio.rc)
list(TRANSFORM DLL_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE DLL_SOURCES_ABS)

add_library(FANTOMIO SHARED ${DLL_SOURCES})
target_compile_options(FANTOMIO PRIVATE ${DLL_FLAGS})
set_target_properties(FANTOMIO PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO)
target_link_options(FANTOMIO PRIVATE -s ${DLL_LINK_FLAGS})
target_link_libraries(FANTOMIO PRIVATE kernel32 gcc)

# The same DLL with its symbols, for the check of what it holds
# (dll_pe_checks): symbols/FANTOMIO.dll.
add_library(FANTOMIO_symbols SHARED ${DLL_SOURCES})
target_compile_options(FANTOMIO_symbols PRIVATE ${DLL_FLAGS})
set_target_properties(FANTOMIO_symbols PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/symbols ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/symbols)
target_link_options(FANTOMIO_symbols PRIVATE ${DLL_LINK_FLAGS})
target_link_libraries(FANTOMIO_symbols PRIVATE kernel32 gcc)

fantomio_dll_resources(FANTOMIO)
target_include_directories(FANTOMIO_symbols PRIVATE ${CMAKE_BINARY_DIR}/version)

include(cmake/lab.cmake)
add_subdirectory(probe)

add_subdirectory(tests/host)
add_subdirectory(tests/coverage)
add_subdirectory(tests/stability)
add_subdirectory(tests/lab)
add_subdirectory(bench)
include(cmake/hostkit.cmake)
include(cmake/kit64.cmake)
add_subdirectory(tests/kit)
