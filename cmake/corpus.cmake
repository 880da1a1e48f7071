# The differential corpus (tests/diff/corpus.h), written into the build
# folder's corpus/ by fantomio-corpus, a program of the build machine that
# asks the MPFR model.  The seeds and the count are settings, so that a
# longer run asks for more: -DFANTOMIO_CORPUS_COUNT=3000000.
set(FANTOMIO_CORPUS_SEEDS 0x46414E54 CACHE STRING "seeds of the differential corpus")
set(FANTOMIO_CORPUS_COUNT 100000 CACHE STRING "doubles, and texts, drawn from each seed")

# fantomio_corpus(TOOL [DEPENDS...]): the rules that write corpus/fixed.tsv
# and corpus/seed-SEED.tsv for each seed with TOOL, the list of those files'
# names (corpus/parts, one a line, for the readers), and the target
# corpus; FANTOMIO_CORPUS_DIR is the folder.
function(fantomio_corpus tool)
  set(dir ${CMAKE_BINARY_DIR}/corpus)
  # Rewritten only when the count changes, so that the seeds' parts follow.
  configure_file(${CMAKE_SOURCE_DIR}/cmake/corpus-count.in ${dir}/count @ONLY)
  set(parts "fixed.tsv\n")
  foreach(seed ${FANTOMIO_CORPUS_SEEDS})
    string(APPEND parts "seed-${seed}.tsv\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/parts CONTENT "${parts}")
  file(GLOB fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures/*.tsv)
  add_custom_command(OUTPUT ${dir}/fixed.tsv
    COMMAND ${tool} fixed ${CMAKE_SOURCE_DIR}/tests/fixtures ${dir}/fixed.tsv
    DEPENDS ${ARGN} ${fixtures} VERBATIM)
  set(files ${dir}/fixed.tsv)
  foreach(seed ${FANTOMIO_CORPUS_SEEDS})
    add_custom_command(OUTPUT ${dir}/seed-${seed}.tsv
      COMMAND ${tool} seed ${seed} ${FANTOMIO_CORPUS_COUNT} ${dir}/seed-${seed}.tsv
      DEPENDS ${ARGN} ${dir}/count VERBATIM)
    list(APPEND files ${dir}/seed-${seed}.tsv)
  endforeach()
  add_custom_target(corpus ALL DEPENDS ${files})
  set(FANTOMIO_CORPUS_DIR ${dir} PARENT_SCOPE)
endfunction()

# fantomio_corpus_tool(): in a build for Windows, whose programs cannot
# build the model, fantomio-corpus as a program of the build machine
# (BUILD_CXX and its MPFR), compiled as rsrc-readonly is; its path in
# FANTOMIO_CORPUS_TOOL, which is empty when the build machine has no MPFR
# (tools/install-deps.sh --test).
function(fantomio_corpus_tool)
  set(FANTOMIO_CORPUS_TOOL "" PARENT_SCOPE)
  find_path(BUILD_MPFR_INCLUDE mpfr.h NO_CMAKE_FIND_ROOT_PATH)
  if(NOT BUILD_MPFR_INCLUDE)
    return()
  endif()
  set(tool ${CMAKE_BINARY_DIR}/fantomio-corpus)
  set(diff ${CMAKE_SOURCE_DIR}/tests/diff)
  set(sources ${diff}/corpus_tool.cpp ${diff}/draw.cpp ${diff}/model.cpp)
  add_custom_command(OUTPUT ${tool}
    COMMAND ${BUILD_CXX} -O2 -std=c++20 -I${CMAKE_SOURCE_DIR} -o ${tool} ${sources} -lmpfr -lgmp
    DEPENDS ${sources} ${diff}/corpus.h ${diff}/draw.h ${diff}/model.h
            ${CMAKE_SOURCE_DIR}/tests/fixtures/known.h ${CMAKE_SOURCE_DIR}/fp/bits.h
    VERBATIM)
  set(FANTOMIO_CORPUS_TOOL ${tool} PARENT_SCOPE)
endfunction()
