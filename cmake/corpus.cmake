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
