# Small helpers shared by every folder's CMakeLists.txt.

# orvex_add_subdirs([EXCLUDE folder...]): add every direct subfolder that has a CMakeLists.txt,
# in name order, except the excluded ones (a caller that adds those itself, first).
function(orvex_add_subdirs)
  cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child IN_LIST S_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# orvex_sources(VAR dir...): every .cpp/.h below the given folders (new files need no CMake edit).
function(orvex_sources var)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# orvex_add_test(NAME name LABEL module SOURCES ... LIBS ... [ENV var=value ...])
# One GoogleTest program registered as one CTest test carrying its module label.
function(orvex_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
  set(env "QT_QPA_PLATFORM=offscreen;ORVEX_BUILD_DIR=${CMAKE_BINARY_DIR};ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The same sanitizer suppressions as the run script's, so a test started by ctest alone (and
  # the programs it starts) is judged as the full run judges it.
  list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  list(APPEND env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:suppressions=${CMAKE_SOURCE_DIR}/tests/asan.supp")
  list(APPEND env ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
endfunction()
