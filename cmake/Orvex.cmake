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

# orvex_test_cost(name): the test's usual run time in seconds, from tests/test-times.txt, as its
# CTest COST. CTest starts the longest tests first only when it knows their times, and a fresh
# build tree has none of its own yet: a long test started last keeps the whole suite waiting for
# it alone. A test the table lacks (a new one) costs nothing and starts last; after its first
# run CTest keeps the times it measured. tests/update-test-times.sh writes the table from the
# output of a full run.
function(orvex_test_cost name)
  get_property(loaded GLOBAL PROPERTY ORVEX_TEST_TIMES_LOADED)
  if(NOT loaded)
    set(table ${PROJECT_SOURCE_DIR}/tests/test-times.txt)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} lines REGEX "^[A-Za-z0-9_]+ +[0-9]+$")
    foreach(line ${lines})
      string(REGEX MATCH "^([A-Za-z0-9_]+) +([0-9]+)$" matched "${line}")
      set_property(GLOBAL PROPERTY ORVEX_TEST_TIME_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endforeach()
    set_property(GLOBAL PROPERTY ORVEX_TEST_TIMES_LOADED TRUE)
  endif()
  get_property(seconds GLOBAL PROPERTY ORVEX_TEST_TIME_${name})
  if(seconds)
    set_tests_properties(${name} PROPERTIES COST ${seconds})
  endif()
endfunction()

# orvex_add_test(NAME name LABEL module SOURCES ... LIBS ... [ENV var=value ...] [TIMEOUT s]
#                [SHARDS n])
# One GoogleTest program registered as CTest tests carrying its module label, each with its usual
# run time from tests/test-times.txt (orvex_test_cost). SHARDS splits a long program
# into n CTest tests (name_1 .. name_n), each running every n-th of its cases through
# GoogleTest's own sharding, so the longest program no longer decides when the suite ends.
# orvex_add_test(NAME name LABEL module PROGRAM other [FILTER pattern] [ENV ...])
# The program of the test `other` run once more (under another locale, say) without compiling
# its sources a second time; FILTER picks its cases by GoogleTest's filter.
# orvex_add_test(... GROUPS part=pattern ... rest=*)
# One CTest test (name_part) for each group of the program's cases that a GoogleTest filter of
# positive patterns picks, so that the long cases of one program run side by side; a program of
# a few cases that each wait out minutes of the simulator's clock splits better by its cases than
# by shards, whose cases fall together as their order has them. The one group given as "*" runs
# every case no other group names: a case added to the program later runs there, never nowhere.
function(orvex_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT;SHARDS;PROGRAM;FILTER" "SOURCES;LIBS;ENV;GROUPS" ${ARGN})
  if(T_PROGRAM)
    set(program ${T_PROGRAM})
  else()
    set(program ${T_NAME})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  set(args)
  if(T_FILTER)
    set(args "--gtest_filter=${T_FILTER}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;ORVEX_BUILD_DIR=${CMAKE_BINARY_DIR};ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The sanitizers' settings of every test (ORVEX_TEST_SANITIZER_ENV), so a test started by ctest
  # alone (and the programs it starts) is judged as the full run judges it.
  list(APPEND env ${ORVEX_TEST_SANITIZER_ENV})
  list(APPEND env ${T_ENV})
  # Each test's name and its filter argument ("-" where it runs what `args` says).
  set(names)
  set(filters)
  if(T_GROUPS)
    if(T_SHARDS OR T_FILTER)
      message(FATAL_ERROR "orvex_add_test(${T_NAME}): GROUPS split the cases themselves, without SHARDS or FILTER")
    endif()
    set(named)
    set(rest)
    foreach(group ${T_GROUPS})
      if(NOT group MATCHES "^([A-Za-z0-9_]+)=([^-]+)$")
        message(FATAL_ERROR "orvex_add_test(${T_NAME}): \"${group}\" is no group of positive patterns (part=pattern)")
      endif()
      list(APPEND names ${T_NAME}_${CMAKE_MATCH_1})
      if(CMAKE_MATCH_2 STREQUAL "*")
        if(rest)
          message(FATAL_ERROR "orvex_add_test(${T_NAME}): more than one group runs the rest (*)")
        endif()
        set(rest ${T_NAME}_${CMAKE_MATCH_1})
        list(APPEND filters "*")
      else()
        list(APPEND named ${CMAKE_MATCH_2})
        list(APPEND filters "--gtest_filter=${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(NOT rest)
      message(FATAL_ERROR "orvex_add_test(${T_NAME}): GROUPS need one group of the rest (part=*)")
    endif()
    list(JOIN named ":" others)
    list(TRANSFORM filters REPLACE "^\\*$" "--gtest_filter=*-${others}")
  elseif(NOT T_SHARDS OR T_SHARDS LESS 2)
    set(names ${T_NAME})
    set(filters "-")
  else()
    foreach(number RANGE 1 ${T_SHARDS})
      list(APPEND names ${T_NAME}_${number})
      list(APPEND filters "-")
    endforeach()
  endif()
  set(index 0)
  foreach(name ${names})
    list(GET filters ${index} filter)
    if(filter STREQUAL "-")
      add_test(NAME ${name} COMMAND ${program} ${args})
    else()
      add_test(NAME ${name} COMMAND ${program} ${filter})
    endif()
    set(test_env ${env})
    if(T_SHARDS GREATER 1)
      list(APPEND test_env "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${index}")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${test_env}")
    orvex_test_cost(${name})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# orvex_unity_batches(target type), for each target after every folder is added: keep the unity
# build (ORVEX_UNITY) to the targets it helps. A target of one source gains nothing from a batch, so
# it compiles that source as it is. GCC counts a source read through a batch file as a header, and
# warns of each class in it that derives from or holds a type of the anonymous namespace (a test
# fixture, a test's local helper), since a class in a header could be defined twice; a class in a
# source cannot, so the test programs built in batches leave that one warning out (the build without
# batches keeps it).
function(orvex_unity_batches target type)
  get_target_property(unity ${target} UNITY_BUILD)
  if(type STREQUAL "OBJECT_LIBRARY" OR NOT unity)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
  list(LENGTH sources count)
  get_target_property(source_dir ${target} SOURCE_DIR)
  if(count LESS 2)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  elseif(source_dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# orvex_for_each_target(dir function): call function(target type) for each library and program
# of dir and of every folder below it.
function(orvex_for_each_target dir function)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      cmake_language(CALL ${function} ${target} ${type})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    orvex_for_each_target(${subdir} ${function})
  endforeach()
endfunction()

# orvex_moc_where_needed(target type), for each target after every folder is added: run the
# meta-object compiler only for the targets that have something for it. Most test programs and a few
# programs declare no Qt object; for them the automatic step would still query the compiler, scan
# every source and compile an empty file of its own, a step per target that the build waits for. The
# step looks at a target's own sources and the headers named like them, as this does. A new source
# configures the tree again (the globs); a Qt object written into a source a target already had is
# seen only when the tree is configured again.
function(orvex_moc_where_needed target type)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc|h|hpp)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    cmake_path(REPLACE_EXTENSION path LAST_ONLY .h OUTPUT_VARIABLE header)
    foreach(file ${path} ${header})
      if(EXISTS ${file})
        file(STRINGS ${file} hits
             REGEX "Q_(OBJECT|GADGET|GADGET_EXPORT|NAMESPACE|NAMESPACE_EXPORT|PLUGIN_METADATA)")
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
