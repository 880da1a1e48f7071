# The release package: what `cmake --install` puts under a prefix and CPack
# packs (tools/package.sh).  The win32 build makes
# FANTOMIO-<version>-win32.zip, the native build
# fantomio-<version>-linux-<processor>.tar.gz, each with one top folder:
#
#   bin/        FANTOMIO.dll, fantomio-probe.exe                   (win32)
#   bin64/      FANTOMIO.dll, the 64-bit DLL                       (win32)
#   bin/lab/    FANTOMIO.dll, the lab build                        (win32)
#   include/    fantomio.h
#   pascal/     fantomio.pas                                       (win32)
#   lib/        libFANTOMIO.dll.a, FANTOMIO.lib, FANTOMIO.def      (win32)
#               libfantomio.so                                     (native)
#   lib64/      libFANTOMIO.dll.a, FANTOMIO.lib of the 64-bit DLL  (win32)
#   lib/lab/    libfantomio.so, the lab build                      (native)
#   lib/cmake/FANTOMIO/  the package config and version files: FANTOMIO::FANTOMIO
#   lib/pkgconfig/fantomio.pc, fantomio64.pc (win32: the 64-bit DLL)
#   python/     the module fantomio as a wheel, the library inside it (win32:
#               both DLLs, the 64-bit one in bin64/)
#   docs/       the export reference, the device, the walkthroughs, the
#               examples, the probe, the lab
#   README.md
#
# Every part takes its version from project() in CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(pkg ${CMAKE_BINARY_DIR}/package)
if(WIN32)
  set(FANTOMIO_PACKAGE FANTOMIO-${PROJECT_VERSION}-win32)
  set(FANTOMIO_FOR_WINDOWS TRUE)
  set(FANTOMIO_LIBRARY_FILE bin/FANTOMIO.dll)
  set(FANTOMIO_LIBRARY_FILE64 bin64/FANTOMIO.dll)
  set(FANTOMIO_PC_WHAT "FANTOMIO.dll, the driver of the Appareil fictif (32-bit Windows)")
  set(FANTOMIO_PC_LIBS "-lFANTOMIO")
  # A wheel for 32-bit and 64-bit Windows Pythons alike.
  set(FANTOMIO_WHEEL_PLATFORM win32.win_amd64)
  set(library $<TARGET_FILE:FANTOMIO>)
  set(wheel_libraries ${library} ${DLL64}=bin64/FANTOMIO.dll)
  set(library_targets FANTOMIO fantomio64 ${DLL64})
  install(FILES ${library} $<TARGET_FILE:fantomio-probe> DESTINATION bin)
  install(FILES ${DLL64} DESTINATION bin64)
  install(FILES $<TARGET_FILE:FANTOMIO_lab> DESTINATION bin/lab)
  install(FILES ${GNU_IMPLIB} ${MS_IMPLIB} DESTINATION lib)
  install(FILES ${GNU_IMPLIB64} ${MS_IMPLIB64} DESTINATION lib64)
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
  set(wheel_libraries ${library})
  set(library_targets fantomio)
  install(FILES ${library} DESTINATION lib)
  install(FILES $<TARGET_FILE:fantomio_lab> DESTINATION lib/lab)
  set(CPACK_GENERATOR TGZ)
endif()
install(FILES include/fantomio.h DESTINATION include)

# find_package(FANTOMIO CONFIG): FANTOMIO::FANTOMIO; any version of the
# same major number matches, and a consumer of the package's pointer width:
# the Windows package serves 32-bit and 64-bit consumers, its config
# choosing the DLL by theirs.
if(WIN32)
  set(arch ARCH_INDEPENDENT)
  set(library_files FANTOMIO_LIBRARY_FILE FANTOMIO_LIBRARY_FILE64)
else()
  set(arch)
  set(library_files FANTOMIO_LIBRARY_FILE)
endif()
configure_package_config_file(cmake/FANTOMIOConfig.cmake.in ${pkg}/FANTOMIOConfig.cmake
  INSTALL_DESTINATION lib/cmake/FANTOMIO PATH_VARS ${library_files})
write_basic_package_version_file(${pkg}/FANTOMIOConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ${arch})
install(FILES ${pkg}/FANTOMIOConfig.cmake ${pkg}/FANTOMIOConfigVersion.cmake
  DESTINATION lib/cmake/FANTOMIO)

# pkg-config: the prefix is found from the .pc file's own folder, wherever
# the package was unpacked.
set(FANTOMIO_PC_LIBDIR lib)
configure_file(cmake/fantomio.pc.in ${pkg}/fantomio.pc @ONLY)
install(FILES ${pkg}/fantomio.pc DESTINATION lib/pkgconfig)
if(WIN32)
  # fantomio64: the same for x64 MinGW, with the 64-bit import library.
  set(FANTOMIO_PC_WHAT "FANTOMIO.dll, the driver of the Appareil fictif (64-bit Windows)")
  set(FANTOMIO_PC_LIBDIR lib64)
  configure_file(cmake/fantomio.pc.in ${pkg}/fantomio64.pc @ONLY)
  install(FILES ${pkg}/fantomio64.pc DESTINATION lib/pkgconfig)
endif()

# The Python module, put together in the build folder with its version
# (the tests run it there), and packed with the library inside it into a
# wheel, which the package carries: pip installs it as it stands, building
# nothing in the package's folder.
set(FANTOMIO_PYTHON_DIR ${CMAKE_BINARY_DIR}/python)
set(python_files pyproject.toml fantomio/__init__.py fantomio/_exports.py fantomio/lab.py
    fantomio/pytest_plugin.py)
foreach(file ${python_files})
  configure_file(python/${file} ${FANTOMIO_PYTHON_DIR}/${file} COPYONLY)
endforeach()
configure_file(python/fantomio/_version.py.in ${FANTOMIO_PYTHON_DIR}/fantomio/_version.py @ONLY)
list(TRANSFORM python_files PREPEND ${FANTOMIO_PYTHON_DIR}/)
set(wheel ${FANTOMIO_PYTHON_DIR}/dist/fantomio-${PROJECT_VERSION}-py3-none-${FANTOMIO_WHEEL_PLATFORM}.whl)
add_custom_command(OUTPUT ${wheel}
  COMMAND ${FANTOMIO_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make-wheel.py ${FANTOMIO_PYTHON_DIR}
          ${FANTOMIO_WHEEL_PLATFORM} ${FANTOMIO_PYTHON_DIR}/dist ${wheel_libraries}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make-wheel.py ${python_files}
          ${FANTOMIO_PYTHON_DIR}/fantomio/_version.py ${library_targets}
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
