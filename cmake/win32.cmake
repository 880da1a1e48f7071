# Win32 build: FANTOMIO.dll and the hosts that load it under Wine.
include(cmake/windows.cmake)

# The DLL links nothing but kernel32 and libgcc (static): no C runtime DLL,
# no C++ runtime, no TLS, no start-up code of its own beyond the entry point.
# Its code keeps the stack 4-byte aligned, as hosts give it (nothing in it
# needs more), so that an entry point that calls out on a rare path pads no
# frame on the common one; and identical entry points are not folded, as
# the folding copies a double argument before reading it, which stalls the
# x87's load.
set(DLL_FLAGS -O2 -flto -march=i686 -mfpmath=387 -mno-sse -mpreferred-stack-boundary=2 -fno-ipa-icf -fno-exceptions -fno-rtti
              -fno-asynchronous-unwind-tables -fno-stack-protector -fno-plt)

add_library(FANTOMIO SHARED ${CORE_SOURCES}
  exports/entries.cpp exports/dllmain.cpp exports/fantomio.def exports/fantomio.rc)
target_compile_options(FANTOMIO PRIVATE ${DLL_FLAGS})
set_target_properties(FANTOMIO PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO)
# Relocatable, no executable data, no SEH handlers (the DLL has none).
target_link_options(FANTOMIO PRIVATE -O2 -flto -s -nostdlib -nostartfiles
  -Wl,-e,_FantomioEntry@12 -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh
  -Wl,--enable-reloc-section -Wl,--no-insert-timestamp)
target_link_libraries(FANTOMIO PRIVATE kernel32 gcc)

fantomio_dll_resources(FANTOMIO)

fantomio_host(fantomio-probe tools/probe.cpp tools/rawcall.cpp)
target_link_libraries(fantomio-probe PRIVATE version)   # GetFileVersionInfo

add_subdirectory(tests/host)
add_subdirectory(tests/stability)
add_subdirectory(bench)
include(cmake/hostkit.cmake)
add_subdirectory(tests/kit)
