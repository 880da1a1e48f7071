# Host kit tests of the win64 build: the header for x64, the import
# libraries of lib64/, the Pascal unit for x86_64-win64 and the version
# resource, run under Wine in the 64-bit prefix.

# A C/C++ host linked by import library, beside the DLL: every name of the
# header in the x64 convention, one entry point of every shape in every
# family called.
fantomio_host(fantomio-link-host64 link_host.cpp header_c.c)
target_link_libraries(fantomio-link-host64 PRIVATE ${GNU_IMPLIB64})
add_dependencies(fantomio-link-host64 fantomio_implibs64)
set_target_properties(fantomio-link-host64 PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} C_STANDARD 99)
target_compile_options(fantomio-link-host64 PRIVATE -Wall -Wextra -Werror)
add_test(NAME kit64_link_host COMMAND ${WINE64} $<TARGET_FILE:fantomio-link-host64>)

# The 64-bit DLL's version resource, as the 64-bit host expects it.
fantomio_host(fantomio-version-host64 version_host.cpp)
target_link_libraries(fantomio-version-host64 PRIVATE version)
add_test(NAME kit64_version_resource
  COMMAND ${WINE64} $<TARGET_FILE:fantomio-version-host64> $<TARGET_FILE:FANTOMIO> ${FANTOMIO_FILE_VERSION})

# The header as MSVC compiles it for x64, linked with lib64/FANTOMIO.lib:
# clang in MSVC mode and lld-link, every family.
find_program(KIT_CLANG NAMES clang clang-14)
find_program(KIT_LLD_LINK NAMES lld-link lld-link-14)
if(KIT_CLANG AND KIT_LLD_LINK)
  set(msvc_exe ${CMAKE_BINARY_DIR}/fantomio-msvc-host64.exe)
  set(k32_def ${CMAKE_CURRENT_BINARY_DIR}/kernel32-min64.def)
  set(k32 ${CMAKE_CURRENT_BINARY_DIR}/kernel32-min64.lib)
  # kernel32-min.def without the decorations, which x64 names lack.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/kernel32-min.def k32_text)
  string(REGEX REPLACE "@[0-9]+" "" k32_text "${k32_text}")
  file(CONFIGURE OUTPUT ${k32_def} CONTENT "${k32_text}")
  add_custom_command(OUTPUT ${msvc_exe}
    COMMAND ${LLVM_DLLTOOL} -m i386:x86-64 -d ${k32_def} -l ${k32}
    COMMAND ${KIT_CLANG} --target=x86_64-pc-windows-msvc -ffreestanding -fno-builtin -O1
            -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/include
            -c ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host.c -o msvc_host64.obj
    COMMAND ${KIT_LLD_LINK} /nologo /machine:x64 /entry:start /subsystem:console /nodefaultlib
            /out:${msvc_exe} msvc_host64.obj ${MS_IMPLIB64} ${k32}
    DEPENDS msvc_host.c ${k32_def} ${CMAKE_SOURCE_DIR}/include/fantomio.h ${MS_IMPLIB64}
    VERBATIM)
  add_custom_target(fantomio-msvc-host64 ALL DEPENDS ${msvc_exe})
  add_dependencies(fantomio-msvc-host64 fantomio_implibs64)
  add_test(NAME kit64_msvc_host COMMAND ${WINE64} ${msvc_exe})
else()
  message(STATUS "clang or lld-link not found: no MSVC-mode host")
endif()

# Pascal: a host built with the unit by Free Pascal for x86_64-win64, whose
# RTL tools/install-deps.sh --test builds into FANTOMIO_FPC64_DIR
# (cmake/windows.cmake).
if(EXISTS ${FANTOMIO_FPC64_DIR}/ppcx64)
  set(pas_exe ${CMAKE_BINARY_DIR}/fantomio-pascal-host64.exe)
  set(pas_units ${CMAKE_CURRENT_BINARY_DIR}/pas64)
  add_custom_command(OUTPUT ${pas_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pas_units}
    COMMAND ${FANTOMIO_FPC64_DIR}/ppcx64 -n -Twin64 -Px86_64 -O1 -vew
            -Fu${FANTOMIO_FPC64_DIR}/units -Fu${CMAKE_SOURCE_DIR}/include
            -FU${pas_units} -o${pas_exe} ${CMAKE_CURRENT_SOURCE_DIR}/pascal_host.pas
    DEPENDS pascal_host.pas ${CMAKE_SOURCE_DIR}/include/fantomio.pas
    VERBATIM)
  add_custom_target(fantomio-pascal-host64 ALL DEPENDS ${pas_exe})
  add_test(NAME kit64_pascal_host COMMAND ${WINE64} ${pas_exe})
else()
  add_test(NAME kit64_pascal_host COMMAND sh -c
    "echo 'no ${FANTOMIO_FPC64_DIR}/ppcx64: run tools/install-deps.sh --test'; exit 1")
endif()
