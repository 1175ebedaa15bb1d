# Writes the CTest entries of a test program, one per suite (see
# QvTestSuites.cmake), from the program's own list of its tests.
#   cmake -DPROGRAM=<file> -DNAME=<program> -DOUTPUT=<file>
#         [-DALONE=<regex>] [-DLONG=<regex>] [-DENVIRONMENT=<var=value>,...] -P qv_list_suites.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" environment "${ENVIRONMENT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${environment}
                        ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()

# Parameter texts after "#" may hold list separators: keep only the names.
string(REGEX REPLACE "[;\\[\\]]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    else()
      list(APPEND suites ${suite})
      set(tests_${suite})
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    list(APPEND tests_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

set(entries "")
# Each test keeps the five minutes it had in a process of its own; one that
# must run alone (kills, other processes) syncs its files at every step and
# waits on a busy disk: it gets fifteen.
macro(add_entry name filter count)
  math(EXPR timeout "300 * ${count}")
  string(APPEND entries
    "add_test([==[${name}]==] \"${PROGRAM}\" [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout})\n")
  if(LONG AND "${name}" MATCHES "${LONG}")
    string(APPEND entries "set_tests_properties([==[${name}]==] PROPERTIES COST 100)\n")
  endif()
  if(environment)
    string(APPEND entries
      "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT \"${environment}\")\n")
  endif()
endmacro()
foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  set(together ${count})
  set(apart "")
  foreach(test IN LISTS tests_${suite})
    if(ALONE AND "${suite}.${test}" MATCHES "${ALONE}" AND NOT test MATCHES "^DISABLED_")
      add_entry(${NAME}.${suite}.${test} ${suite}.${test} 3)
      math(EXPR together "${together} - 1")
      string(APPEND apart ":${suite}.${test}")
    endif()
  endforeach()
  if(together GREATER 0)
    if(apart)
      string(SUBSTRING "${apart}" 1 -1 apart)
      add_entry(${NAME}.${suite} "${suite}.*-${apart}" ${together})
    else()
      add_entry(${NAME}.${suite} ${suite}.* ${count})
    endif()
  endif()
endforeach()
file(WRITE ${OUTPUT} "${entries}")
