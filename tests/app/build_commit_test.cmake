# The build's commit as the build writes it: the checkout's commit, "dev"
# outside a checkout, and an unchanged file when the commit did not change.
# Run with -DSCRIPT=<BuildCommit.cmake> -DSOURCE_DIR=<checkout> -DWORK=<folder>.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/outside")
set(output "${WORK}/build_commit.cpp")

function(write_commit source)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source} -DOUTPUT=${output}
    -P ${SCRIPT} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the script failed: ${result}")
  endif()
endfunction()

# Outside any checkout (GIT_CEILING_DIRECTORIES keeps git from finding one above).
set(ENV{GIT_CEILING_DIRECTORIES} "${WORK}")
write_commit("${WORK}/outside")
file(READ "${output}" text)
if(NOT text MATCHES "build = \"dev\";")
  message(FATAL_ERROR "outside a checkout: ${text}")
endif()
unset(ENV{GIT_CEILING_DIRECTORIES})

execute_process(COMMAND git rev-parse --short=12 HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(STATUS "SKIP: the sources are not a git checkout")
  return()
endif()
write_commit("${SOURCE_DIR}")
file(READ "${output}" text)
if(NOT text MATCHES "build = \"${commit}\";")
  message(FATAL_ERROR "in the checkout at ${commit}: ${text}")
endif()
file(TIMESTAMP "${output}" before "%s")
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
write_commit("${SOURCE_DIR}")
file(TIMESTAMP "${output}" after "%s")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "an unchanged commit rewrote the file")
endif()
