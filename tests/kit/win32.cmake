# Host kit tests of the win32 build: the header, the import libraries, the
# Pascal unit and the probe, run under Wine.

# A C/C++ host linked by import library; it sits beside the DLL, where the
# loader finds it.  The same host compiled with -mrtd (stdcall the default,
# whose names GCC then leaves undecorated) must link and call right too.
foreach(host fantomio-link-host fantomio-link-host-mrtd)
  fantomio_host(${host} link_host.cpp header_c.c)
  target_link_libraries(${host} PRIVATE fantomio_import)
  set_target_properties(${host} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} C_STANDARD 99)
endforeach()
target_compile_options(fantomio-link-host-mrtd PRIVATE -mrtd)
add_test(NAME kit_link_host COMMAND wine $<TARGET_FILE:fantomio-link-host>)
add_test(NAME kit_link_host_mrtd COMMAND wine $<TARGET_FILE:fantomio-link-host-mrtd>)

# The DLL's version resource, read back through GetFileVersionInfo.
fantomio_host(fantomio-version-host version_host.cpp)
target_link_libraries(fantomio-version-host PRIVATE version)
add_test(NAME kit_version_resource
  COMMAND wine $<TARGET_FILE:fantomio-version-host> $<TARGET_FILE:FANTOMIO> ${FANTOMIO_FILE_VERSION})
add_test(NAME lab_version_resource
  COMMAND wine $<TARGET_FILE:fantomio-version-host> $<TARGET_FILE:FANTOMIO_lab> ${FANTOMIO_FILE_VERSION} lab)

# The same header as MSVC compiles it, linked with FANTOMIO.lib: clang in
# MSVC mode and lld-link, when the machine has them (tools/install-deps.sh
# --test installs them).
find_program(KIT_CLANG NAMES clang clang-14)
find_program(KIT_LLD_LINK NAMES lld-link lld-link-14)
if(KIT_CLANG AND KIT_LLD_LINK)
  set(msvc_exe ${CMAKE_BINARY_DIR}/fantomio-msvc-host.exe)
  set(k32 ${CMAKE_CURRENT_BINARY_DIR}/kernel32-min.lib)
  add_custom_command(OUTPUT ${msvc_exe}
    COMMAND ${LLVM_DLLTOOL} -m i386 -k -d ${CMAKE_CURRENT_SOURCE_DIR}/kernel32-min.def -l ${k32}
    COMMAND ${KIT_CLANG} --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -O1
            -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/include
            -c ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host.c -o msvc_host.obj
    COMMAND ${KIT_LLD_LINK} /nologo /entry:start /subsystem:console /nodefaultlib
            /out:${msvc_exe} msvc_host.obj ${MS_IMPLIB} ${k32}
    DEPENDS msvc_host.c kernel32-min.def ${CMAKE_SOURCE_DIR}/include/fantomio.h ${MS_IMPLIB}
    VERBATIM)
  add_custom_target(fantomio-msvc-host ALL DEPENDS ${msvc_exe})
  add_dependencies(fantomio-msvc-host fantomio_implibs)
  add_test(NAME kit_msvc_host COMMAND wine ${msvc_exe})
  # The register family named in MSVC mode stops the build; FANTOMIO.lib
  # has none of it, libFANTOMIO.dll.a all of it.
  find_program(KIT_LLVM_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
  add_test(NAME kit_msvc_register_trap
    COMMAND ${TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/msvc_trap.py ${KIT_CLANG} ${KIT_LLD_LINK}
            ${KIT_LLVM_NM} ${CMAKE_SOURCE_DIR}/include ${MS_IMPLIB} ${GNU_IMPLIB}
            ${CMAKE_SOURCE_DIR}/docs/exports.md)
else()
  message(STATUS "clang or lld-link not found: no MSVC-mode host")
endif()

# Pascal: the unit against the export reference (written from the table),
# and a host built with it by the i386-win32 Free Pascal cross compiler,
# which tools/install-deps.sh --test builds into FANTOMIO_FPC_DIR
# (cmake/windows.cmake).
add_test(NAME kit_pascal_unit
  COMMAND ${TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_pas.py
          ${CMAKE_SOURCE_DIR}/include/fantomio.pas ${CMAKE_SOURCE_DIR}/docs/exports.md)
if(EXISTS ${FANTOMIO_FPC_DIR}/ppc386)
  set(pas_exe ${CMAKE_BINARY_DIR}/fantomio-pascal-host.exe)
  set(pas_units ${CMAKE_CURRENT_BINARY_DIR}/pas)
  add_custom_command(OUTPUT ${pas_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pas_units}
    COMMAND ${FANTOMIO_FPC_DIR}/ppc386 -Twin32 -Pi386 -O1 -vew
            -Fu${FANTOMIO_FPC_DIR}/units -Fu${CMAKE_SOURCE_DIR}/include
            -FU${pas_units} -o${pas_exe} ${CMAKE_CURRENT_SOURCE_DIR}/pascal_host.pas
    DEPENDS pascal_host.pas ${CMAKE_SOURCE_DIR}/include/fantomio.pas
    VERBATIM)
  add_custom_target(fantomio-pascal-host ALL DEPENDS ${pas_exe})
  add_test(NAME kit_pascal_host COMMAND wine ${pas_exe})
else()
  add_test(NAME kit_pascal_host COMMAND sh -c
    "echo 'no ${FANTOMIO_FPC_DIR}/ppc386: run tools/install-deps.sh --test'; exit 1")
endif()

# A device with other channel counts, whose channels the probe must learn
# from the DLL.
add_library(fantomio-other-device SHARED other_device.c)
set_target_properties(fantomio-other-device PROPERTIES PREFIX "" C_STANDARD 99)
target_link_options(fantomio-other-device PRIVATE -Wl,--kill-at -static-libgcc)

# The probe: every command and format, every export, the exit status and
# messages of bad input, watch's samples parsed and watch under a terminal,
# output to a closed pipe and to a full disk, and the project's version.
add_test(NAME kit_probe
  COMMAND ${TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/probe_test.py $<TARGET_FILE:fantomio-probe>
          $<TARGET_FILE:FANTOMIO> ${CMAKE_SOURCE_DIR}/docs/exports.md ${PROJECT_VERSION}
          $<TARGET_FILE:fantomio-other-device>)
set_tests_properties(kit_probe PROPERTIES ENVIRONMENT "WINEDEBUG=-all")

# The worked examples of docs/examples.md (C and Pascal), built and run by
# the page's own commands.
add_test(NAME kit_examples
  COMMAND ${TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/examples_test.py win32
          ${CMAKE_SOURCE_DIR}/docs/examples.md ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
          ${FANTOMIO_FPC_DIR})
set_tests_properties(kit_examples PROPERTIES ENVIRONMENT "WINEDEBUG=-all")

# The probe's lab commands against the lab DLL: lab check on good and bad
# settings, log and log --diff on logs the probe writes as a host, attach
# from a second process; --version on both builds.
add_test(NAME kit_lab_probe
  COMMAND ${TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/lab_probe_test.py $<TARGET_FILE:fantomio-probe>
          $<TARGET_FILE:FANTOMIO> $<TARGET_FILE:FANTOMIO_lab>)
set_tests_properties(kit_lab_probe PROPERTIES ENVIRONMENT "WINEDEBUG=-all")
