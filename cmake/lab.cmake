# The lab build (docs/lab.md): the DLL, or libfantomio.so, from the same
# sources with FANTOMIO_LAB, and the lab's own code of lab/; in the
# folder lab/ of the build, under the product's file name.  The product is
# built as before and holds none of it.
set(LAB_SOURCES lab/settings.cpp lab/shortest.cpp lab/clock.cpp lab/lab.cpp lab/log.cpp
    lab/publish.cpp)

if(WIN32)
  # The DLL's sources, flags and link, its entry point the lab's.  The
  # lab's code is built apart from the link-time optimisation of the
  # entry points, with general registers only: between the host's call
  # and the entry point the x87 and the MXCSR stay the host's; and with no
  # string instruction or library call (the DLL has no C runtime).
  set(lab_sources ${LAB_SOURCES} lab/platform_win32.cpp lab/gate_win32.cpp)
  add_library(FANTOMIO_lab SHARED ${DLL_SOURCES} ${lab_sources})
  target_compile_options(FANTOMIO_lab PRIVATE ${DLL_FLAGS})
  target_compile_definitions(FANTOMIO_lab PRIVATE FANTOMIO_LAB)
  set_source_files_properties(${lab_sources} PROPERTIES
    COMPILE_OPTIONS "-fno-lto;-mgeneral-regs-only;-fno-tree-loop-distribute-patterns;-mstringop-strategy=unrolled_loop"
    COMPILE_DEFINITIONS FANTOMIO_PROJECT_VERSION="${PROJECT_VERSION}")
  list(TRANSFORM DLL_LINK_FLAGS REPLACE "_FantomioEntry@12" "_LabEntry@12" OUTPUT_VARIABLE lab_link)
  target_link_options(FANTOMIO_lab PRIVATE -s ${lab_link})
  target_link_libraries(FANTOMIO_lab PRIVATE kernel32 gcc)
  target_include_directories(FANTOMIO_lab PRIVATE ${CMAKE_BINARY_DIR}/version)
  set_target_properties(FANTOMIO_lab PROPERTIES PREFIX "" OUTPUT_NAME FANTOMIO
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lab ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lab)
  add_dependencies(FANTOMIO_lab rsrc_readonly)
  add_custom_command(TARGET FANTOMIO_lab POST_BUILD COMMAND ${RSRC_READONLY} $<TARGET_FILE:FANTOMIO_lab> VERBATIM)
else()
  set(lab_sources ${LAB_SOURCES} lab/platform_posix.cpp lab/gate_native.cpp)
  add_library(fantomio_lab SHARED ${CORE_SOURCES} exports/entries_native.cpp ${lab_sources})
  target_compile_definitions(fantomio_lab PRIVATE FANTOMIO_LAB)
  set_source_files_properties(${lab_sources} PROPERTIES
    COMPILE_DEFINITIONS FANTOMIO_PROJECT_VERSION="${PROJECT_VERSION}")
  set_target_properties(fantomio_lab PROPERTIES CXX_VISIBILITY_PRESET hidden OUTPUT_NAME fantomio
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lab)
  target_link_libraries(fantomio_lab PRIVATE dl)
endif()
