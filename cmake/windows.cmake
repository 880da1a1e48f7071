# What the win32 and win64 builds share: the steps that finish
# FANTOMIO.dll (its version header, its read-only resources), the hosts'
# link and the way a 64-bit host runs.

# The version resource shows the project version in four numbers (1.0.0 is
# 1.0.0.0), from a header written here.
set(FANTOMIO_FILE_VERSION ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    string(APPEND FANTOMIO_FILE_VERSION ".0")
  else()
    string(APPEND FANTOMIO_FILE_VERSION ".${PROJECT_VERSION_${part}}")
  endif()
endforeach()
string(REPLACE "." "," FANTOMIO_FILE_VERSION_RC ${FANTOMIO_FILE_VERSION})
configure_file(exports/fantomio_version.h.in ${CMAKE_BINARY_DIR}/version/fantomio_version.h @ONLY)
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# The linker always marks .rsrc writable; a tool built for this machine
# makes it read-only after the link.
find_program(BUILD_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(RSRC_READONLY ${CMAKE_BINARY_DIR}/rsrc-readonly)
add_custom_command(OUTPUT ${RSRC_READONLY}
  COMMAND ${BUILD_CXX} -O2 -o ${RSRC_READONLY} ${CMAKE_SOURCE_DIR}/tools/rsrc-readonly.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/rsrc-readonly.cpp VERBATIM)
add_custom_target(rsrc_readonly DEPENDS ${RSRC_READONLY})

# fantomio_dll_resources(TARGET): the version header for its resource
# script, and its .rsrc made read-only after the link.
function(fantomio_dll_resources target)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/version)
  add_dependencies(${target} rsrc_readonly)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${RSRC_READONLY} $<TARGET_FILE:${target}> VERBATIM)
endfunction()

# What runs a 64-bit test host: in the 64-bit Wine prefix, whatever prefix
# the caller's environment names (tools/wine-env.sh makes it once);
# ${WINE64} PROGRAM ARGS..., and ${IN_WINE64} COMMAND ARGS... for a command
# whose programs run there.
set(IN_WINE64 bash -c ". ${CMAKE_SOURCE_DIR}/tools/wine-env.sh win64 && exec \"$@\"" in-wine64)
set(WINE64 bash -c ". ${CMAKE_SOURCE_DIR}/tools/wine-env.sh win64 && exec \"$FANTOMIO_WINE\" \"$@\"" wine64)

# The Free Pascal toolchains of the tests' Pascal hosts, which
# tools/install-deps.sh --test builds into caches outside the tree.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(fpc_cache $ENV{XDG_CACHE_HOME})
else()
  set(fpc_cache $ENV{HOME}/.cache)
endif()
set(FANTOMIO_FPC_DIR ${fpc_cache}/fantomio-fpc CACHE PATH
  "i386-win32 Free Pascal cross compiler (ppc386, units/)")
set(FANTOMIO_FPC64_DIR ${fpc_cache}/fantomio-fpc64 CACHE PATH
  "x86_64-win64 Free Pascal: Debian's compiler (ppcx64) and the win64 RTL (units/)")

# Hosts are linked statically so that they need no MinGW runtime DLLs.
function(fantomio_host name)
  add_executable(${name} ${ARGN})
  target_link_options(${name} PRIVATE -static)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  add_dependencies(${name} FANTOMIO)
endfunction()
