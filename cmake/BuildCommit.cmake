# Run at every build (cmake -P): writes OUTPUT, a source file that defines the
# commit the program is built from, "dev" outside a git checkout. The file is
# rewritten only when the commit changed, so an unchanged tree builds nothing.
execute_process(COMMAND git rev-parse --short=12 HEAD
  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR commit STREQUAL "")
  set(commit "dev")
endif()
set(text "// Generated at build time.\n#include \"app/build_info.hpp\"\n\nnamespace clickvane::BuildInfo {\nconst std::string_view build = \"${commit}\";\n}\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
