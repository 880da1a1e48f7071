# The release package: what `cmake --install` puts under a prefix and CPack
# packs (tools/package.sh).  The win32 build makes
# FANTOMIO-<version>-win32.zip, the native build
# fantomio-<version>-linux-<processor>.tar.gz, each with one top folder:
#
#   bin/        FANTOMIO.dll, fantomio-probe.exe                   (win32)
#   bin/lab/    FANTOMIO.dll, the lab build (docs/lab.md)           (win32)
#   include/    fantomio.h
#   pascal/     fantomio.pas                                       (win32)
#   lib/        libFANTOMIO.dll.a, FANTOMIO.lib, FANTOMIO.def      (win32)
#               libfantomio.so                                     (native)
#   lib/lab/    libfantomio.so, the lab build (docs/lab.md)         (native)
#   lib/cmake/FANTOMIO/  the package config and version files: FANTOMIO::FANTOMIO
#   lib/pkgconfig/fantomio.pc
#   python/     the module fantomio as a wheel, the library inside it
#   docs/       the export reference, the device, the walkthroughs, the
#               examples, the probe
#   README.md
#
# Every part takes its version from project() in CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(pkg ${CMAKE_BINARY_DIR}/package)
if(WIN32)
  set(FANTOMIO_PACKAGE FANTOMIO-${PROJECT_VERSION}-win32)
  set(FANTOMIO_FOR_WINDOWS TRUE)
  set(FANTOMIO_LIBRARY_FILE bin/FANTOMIO.dll)
  set(FANTOMIO_PC_WHAT "FANTOMIO.dll, the driver of the Appareil fictif (32-bit Windows)")
  set(FANTOMIO_PC_LIBS "-lFANTOMIO")
  set(FANTOMIO_WHEEL_PLATFORM win32)
  set(library $<TARGET_FILE:FANTOMIO>)
  set(library_target FANTOMIO)
  install(FILES ${library} $<TARGET_FILE:fantomio-probe> DESTINATION bin)
  install(FILES $<TARGET_FILE:FANTOMIO_lab> DESTINATION bin/lab)
  install(FILES ${GNU_IMPLIB} ${MS_IMPLIB} DESTINATION lib)
  install(FILES exports/fantomio-msvc.def DESTINATION lib RENAME FANTOMIO.def)
  install(FILES include/fantomio.pas DESTINATION pascal)
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
  set(FANTOMIO_PACKAGE fantomio-${PROJECT_VERSION}-${platform})
  set(FANTOMIO_FOR_WINDOWS FALSE)
  set(FANTOMIO_LIBRARY_FILE lib/libfantomio.so)
  set(FANTOMIO_PC_WHAT "libfantomio.so, the driver of the Appareil fictif (the cdecl entry points)")
  set(FANTOMIO_PC_LIBS "-lfantomio")
  set(FANTOMIO_WHEEL_PLATFORM linux_${CMAKE_SYSTEM_PROCESSOR})
  set(library $<TARGET_FILE:fantomio>)
  set(library_target fantomio)
  install(FILES ${library} DESTINATION lib)
  install(FILES $<TARGET_FILE:fantomio_lab> DESTINATION lib/lab)
  set(CPACK_GENERATOR TGZ)
endif()
install(FILES include/fantomio.h DESTINATION include)

# find_package(FANTOMIO CONFIG): FANTOMIO::FANTOMIO; any version of the
# same major number, and a consumer of the same pointer width, match.
configure_package_config_file(cmake/FANTOMIOConfig.cmake.in ${pkg}/FANTOMIOConfig.cmake
  INSTALL_DESTINATION lib/cmake/FANTOMIO PATH_VARS FANTOMIO_LIBRARY_FILE)
write_basic_package_version_file(${pkg}/FANTOMIOConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${pkg}/FANTOMIOConfig.cmake ${pkg}/FANTOMIOConfigVersion.cmake
  DESTINATION lib/cmake/FANTOMIO)

# pkg-config: the prefix is found from the .pc file's own folder, wherever
# the package was unpacked.
configure_file(cmake/fantomio.pc.in ${pkg}/fantomio.pc @ONLY)
install(FILES ${pkg}/fantomio.pc DESTINATION lib/pkgconfig)

# The Python module, put together in the build folder with its version
# (the tests run it there), and packed with the library inside it into a
# wheel, which the package carries: pip installs it as it stands, building
# nothing in the package's folder.
set(FANTOMIO_PYTHON_DIR ${CMAKE_BINARY_DIR}/python)
set(python_files pyproject.toml fantomio/__init__.py fantomio/_exports.py)
foreach(file ${python_files})
  configure_file(python/${file} ${FANTOMIO_PYTHON_DIR}/${file} COPYONLY)
endforeach()
configure_file(python/fantomio/_version.py.in ${FANTOMIO_PYTHON_DIR}/fantomio/_version.py @ONLY)
list(TRANSFORM python_files PREPEND ${FANTOMIO_PYTHON_DIR}/)
set(wheel ${FANTOMIO_PYTHON_DIR}/dist/fantomio-${PROJECT_VERSION}-py3-none-${FANTOMIO_WHEEL_PLATFORM}.whl)
add_custom_command(OUTPUT ${wheel}
  COMMAND ${FANTOMIO_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make-wheel.py ${FANTOMIO_PYTHON_DIR} ${library}
          ${FANTOMIO_WHEEL_PLATFORM} ${FANTOMIO_PYTHON_DIR}/dist
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make-wheel.py ${python_files}
          ${FANTOMIO_PYTHON_DIR}/fantomio/_version.py ${library_target}
  COMMENT "the Python module's wheel" VERBATIM)
add_custom_target(python_wheel ALL DEPENDS ${wheel})
install(FILES ${wheel} DESTINATION python)

# The pages for host authors (the maintainers' and the benchmark's stay in
# the tree).
install(FILES docs/device.md docs/examples.md docs/exports.md docs/lab.md docs/linux.md
              docs/probe.md docs/windows.md DESTINATION docs)
configure_file(cmake/package-readme.md.in ${pkg}/README.md @ONLY)
install(FILES ${pkg}/README.md DESTINATION .)

set(CPACK_PACKAGE_NAME FANTOMIO)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${FANTOMIO_PACKAGE})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
