# Win64 build: the 64-bit FANTOMIO.dll, from the sources of the portable
# core and its entry points in the platform's C convention
# (exports/entries_native.cpp), and the 64-bit hosts that load it under
# Wine.
include(cmake/windows.cmake)

# As the 32-bit DLL: kernel32 and libgcc (static) only, no C runtime DLL,
# no TLS, no start-up code beyond the entry point.  The unwind tables stay:
# on x64 they are how the system walks a stack through the DLL.  Entry
# points that the module definition does not name (the other families of
# an operation, which share its function) are left out of the link.
set(DLL64_FLAGS -O2 -flto -ffunction-sections -fno-exceptions -fno-rtti -fno-stack-protector)

add_library(FANTOMIO SHARED ${CORE_SOURCES}
  exports/entries_native.cpp exports/dllmain.cpp exports/fantomio64.def exports/fantomio.rc)
target_compile_options(FANTOMIO PRIVATE ${DLL64_FLAGS})
set_target_properties(FANTOMIO PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld)
# Relocatable anywhere in the 64-bit address space, no executable data.
target_link_options(FANTOMIO PRIVATE -O2 -flto -ffunction-sections -s -nostdlib -nostartfiles
  -Wl,-e,FantomioEntry -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat
  -Wl,--enable-reloc-section -Wl,--no-insert-timestamp -Wl,--gc-sections)
target_link_libraries(FANTOMIO PRIVATE kernel32 gcc)
fantomio_dll_resources(FANTOMIO)

add_subdirectory(tests/host64)
add_subdirectory(bench)
