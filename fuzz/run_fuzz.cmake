# Runs one fuzz target over a fresh scratch copy of its seed corpus.
# -DFUZZER=<target> -DSEEDS=<seed folder> -DSCRATCH=<scratch folder>
# -DOPTIONS=<libFuzzer options, a CMake list>
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(GLOB seeds "${SEEDS}/*")
if(NOT seeds)
  message(FATAL_ERROR "no seed inputs in ${SEEDS}")
endif()
file(COPY ${seeds} DESTINATION "${SCRATCH}")
execute_process(COMMAND "${FUZZER}" ${OPTIONS} "${SCRATCH}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} ended with ${result}: see the input saved in the artifacts folder")
endif()
