# Win64 build: the 64-bit FANTOMIO.dll, from the sources of the portable
# core and its entry points in the platform's C convention
# (exports/entries_native.cpp), and the 64-bit hosts that load it under
# Wine.
include(cmake/windows.cmake)

# As the 32-bit DLL: kernel32 and libgcc (static) only, no C runtime DLL,
# no TLS, no start-up code beyond the entry point, and the link keeps only
# what the exports reach (the entry points that the module definition does
# not name, the other families of an operation, which share its function,
# stay out with the core's functions for the tests and tools).  The unwind
# tables stay: on x64 they are how the system walks a stack through the
# DLL.  As the linker keeps every function's unwind entry, and with it the
# function, what is not needed must go before the link: the link-time
# optimiser is told that it sees the whole program, the entry points of
# exports/entries_native.cpp marked as seen from outside.
set(DLL64_FLAGS -O2 -flto -ffunction-sections -fno-exceptions -fno-rtti -fno-stack-protector)
# Relocatable anywhere in the 64-bit address space, no executable data.
set(DLL64_LINK_FLAGS -O2 -flto -fwhole-program -ffunction-sections -nostdlib -nostartfiles -Wl,--gc-sections
  -Wl,-e,FantomioEntry -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat
  -Wl,--enable-reloc-section -Wl,--no-insert-timestamp)
set(DLL64_SOURCES ${CORE_SOURCES}
  exports/entries_native.cpp exports/dllmain.cpp exports/fantomio64.def exports/fantomio.rc)

add_library(FANTOMIO SHARED ${DLL64_SOURCES})
target_compile_options(FANTOMIO PRIVATE ${DLL64_FLAGS})
set_target_properties(FANTOMIO PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld)
target_link_options(FANTOMIO PRIVATE -s ${DLL64_LINK_FLAGS})
target_link_libraries(FANTOMIO PRIVATE kernel32 gcc)
fantomio_dll_resources(FANTOMIO)

# The same DLL with its symbols, for dll64_pe_checks: symbols/FANTOMIO.dll.
add_library(FANTOMIO_symbols SHARED ${DLL64_SOURCES})
target_compile_options(FANTOMIO_symbols PRIVATE ${DLL64_FLAGS})
set_target_properties(FANTOMIO_symbols PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/symbols ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/symbols)
target_link_options(FANTOMIO_symbols PRIVATE ${DLL64_LINK_FLAGS})
target_link_libraries(FANTOMIO_symbols PRIVATE kernel32 gcc)
target_include_directories(FANTOMIO_symbols PRIVATE ${CMAKE_BINARY_DIR}/version)

# The import libraries, both with every name: x64 has one convention,
# which MSVC calls too.  Made from the module definition, whose names are
# the imports, by their bare names in their folder (as cmake/hostkit.cmake
# writes the 32-bit ones):
#   lib64/libFANTOMIO.dll.a  GNU import library (MinGW GCC and Clang)
#   lib64/FANTOMIO.lib       short-format import library (MSVC, lld-link)
find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(DEF64 ${CMAKE_SOURCE_DIR}/exports/fantomio64.def)
set(IMPLIB64_DIR ${CMAKE_BINARY_DIR}/lib64)
set(GNU_IMPLIB64 ${IMPLIB64_DIR}/libFANTOMIO.dll.a)
set(MS_IMPLIB64 ${IMPLIB64_DIR}/FANTOMIO.lib)
file(MAKE_DIRECTORY ${IMPLIB64_DIR})
add_custom_command(OUTPUT ${GNU_IMPLIB64}
  COMMAND x86_64-w64-mingw32-dlltool -d ${DEF64} -D FANTOMIO.dll -l libFANTOMIO.dll.a
  WORKING_DIRECTORY ${IMPLIB64_DIR} DEPENDS ${DEF64} VERBATIM)
add_custom_command(OUTPUT ${MS_IMPLIB64}
  COMMAND ${LLVM_DLLTOOL} -m i386:x86-64 -d ${DEF64} -D FANTOMIO.dll -l FANTOMIO.lib
  WORKING_DIRECTORY ${IMPLIB64_DIR} DEPENDS ${DEF64} VERBATIM)
add_custom_target(fantomio_implibs64 ALL DEPENDS ${GNU_IMPLIB64} ${MS_IMPLIB64})

add_subdirectory(tests/host64)
add_subdirectory(tests/kit)
add_subdirectory(bench)
