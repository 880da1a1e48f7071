# Win32 build, host kit: the import libraries of FANTOMIO.dll.
#
# Both come from module definitions that name every export as a C compiler
# refers to it ("stdea@4", "_cea", "ea"); --kill-at (-k) makes the name
# asked of the DLL the bare export name ("stdea").
#   libFANTOMIO.dll.a  GNU import library (MinGW GCC and Clang), every family
#                      (exports/fantomio-implib.def)
#   FANTOMIO.lib       short-format import library (MSVC, lld-link) without
#                      the register family, which MSVC cannot call: a host
#                      that names one fails to link rather than call it with
#                      the wrong convention (exports/fantomio-msvc.def)
# The import library that the DLL's own link writes, with undecorated
# symbols only, is kept out of the way in ld/.
set_target_properties(FANTOMIO PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld)

find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(IMPLIB_DEF ${CMAKE_SOURCE_DIR}/exports/fantomio-implib.def)
set(MS_IMPLIB_DEF ${CMAKE_SOURCE_DIR}/exports/fantomio-msvc.def)
set(GNU_IMPLIB ${CMAKE_BINARY_DIR}/libFANTOMIO.dll.a)
set(MS_IMPLIB ${CMAKE_BINARY_DIR}/FANTOMIO.lib)
# Written by their bare names in the build folder: dlltool names symbols of
# the GNU library after the path it writes to, which is then no build path.
add_custom_command(OUTPUT ${GNU_IMPLIB}
  COMMAND i686-w64-mingw32-dlltool -k -d ${IMPLIB_DEF} -D FANTOMIO.dll -l libFANTOMIO.dll.a
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DEPENDS ${IMPLIB_DEF} VERBATIM)
add_custom_command(OUTPUT ${MS_IMPLIB}
  COMMAND ${LLVM_DLLTOOL} -m i386 -k -d ${MS_IMPLIB_DEF} -D FANTOMIO.dll -l FANTOMIO.lib
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DEPENDS ${MS_IMPLIB_DEF} VERBATIM)
add_custom_target(fantomio_implibs ALL DEPENDS ${GNU_IMPLIB} ${MS_IMPLIB})

# What a MinGW host links with to reach the DLL by its import library.
add_library(fantomio_import INTERFACE)
target_link_libraries(fantomio_import INTERFACE ${GNU_IMPLIB})
add_dependencies(fantomio_import fantomio_implibs FANTOMIO)
