# Writes OUT, the source of sourceRevision() (app/study_package.h): the git commit the source tree is at ("unknown" for a
# tree that is no git checkout). Run at every build, it rewrites OUT only when that changed, so a
# commit is seen without a configure and an unchanged tree rebuilds nothing.
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY "${SOURCE}"
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT revision MATCHES "^[0-9a-f]+$")
  set(revision unknown)
endif()
set(text "#include \"app/study_package.h\"\n\nnamespace zv {\nstd::string sourceRevision() { return \"${revision}\"; }\n}  // namespace zv\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
