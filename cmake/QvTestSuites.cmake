# Registers a test program's cases with CTest, one process per suite: the
# tests of a suite share one start-up (Qt, the language files, a company)
# instead of paying it once per test. CTest names each suite
# "<program>.<Suite>"; the program's output names a failing test.
#
#   qv_test_suites(<program> [ALONE <regex>] [LONG <regex>] [ENVIRONMENT <var=value>...])
#
# A test whose "<Suite>.<Test>" matches the ALONE expression (one that kills
# a process, runs several, or needs a clean start) runs in a process of its
# own, named "<program>.<Suite>.<Test>". An entry whose name matches the
# LONG expression is started before the others (a high COST): on a clean
# build CTest has no timings of its own, and a long entry started last would
# be the tail of the run. The list is written after each build of the
# program, by cmake/qv_list_suites.cmake.
function(qv_test_suites program)
  cmake_parse_arguments(ARG "" "ALONE;LONG" "ENVIRONMENT" ${ARGN})
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
  string(REPLACE ";" "," environment "${ARG_ENVIRONMENT}")
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            -DOUTPUT=${listing} -DALONE=${ARG_ALONE} -DLONG=${ARG_LONG} -DENVIRONMENT=${environment}
            -P ${CMAKE_SOURCE_DIR}/cmake/qv_list_suites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${listing}\")\n"
    "  include(\"${listing}\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
