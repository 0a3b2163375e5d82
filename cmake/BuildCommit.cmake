# cmake -DSOURCE_DIR=... -DOUTPUT=... -P BuildCommit.cmake
# Writes the header with the commit the build is made from, and whether the sources differ from
# it. Run at every build; the file is replaced only when its text changes, so an unchanged commit
# compiles nothing again. A tree that is no git checkout (an unpacked archive) says so.
find_package(Git QUIET)
set(commit "")
set(changed "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(commit "")
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(changed STREQUAL "")
  set(dirty 0)
else()
  set(dirty 1)
endif()
set(text "// Made by cmake/BuildCommit.cmake at build time.\n#define ORVEX_BUILD_COMMIT \"${commit}\"\n#define ORVEX_BUILD_CHANGED ${dirty}\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
