# Win32 build, host kit: the 64-bit half of the Windows package, from a
# build of its own inside this one (win64/, configured as build/win64 is),
# so that this build makes the whole package: the 64-bit DLL, its import
# libraries (cmake/win64.cmake) and its host suite (tests/host64), which
# the package tests run against the DLL of the unpacked package.
include(ExternalProject)

set(WIN64_DIR ${CMAKE_BINARY_DIR}/win64)
set(DLL64 ${WIN64_DIR}/FANTOMIO.dll)
set(GNU_IMPLIB64 ${WIN64_DIR}/lib64/libFANTOMIO.dll.a)
set(MS_IMPLIB64 ${WIN64_DIR}/lib64/FANTOMIO.lib)
set(TESTS64 ${WIN64_DIR}/tests/host64/fantomio-tests64.exe)
set(targets64 FANTOMIO fantomio_implibs64 fantomio-tests64)
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(build64 $(MAKE) ${targets64})   # within this build's job count
else()
  set(build64 ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${targets64})
endif()
ExternalProject_Add(fantomio64
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${WIN64_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake
  BUILD_COMMAND ${build64}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${DLL64} ${GNU_IMPLIB64} ${MS_IMPLIB64} ${TESTS64})
