# Unity builds: a target compiles its sources in batches, one compiler run
# for several files. Files of a batch share one translation unit, so two
# files that each define the same file-local name (a kFields table, a Case
# struct, a helper function, a macro) cannot share a batch. qv_unity_build
# finds such names (definitions that start a line) and puts a file in the
# first batch that defines none of its names and has room for it; a file
# listed in QV_UNITY_APART (names that hide another file's uses) is compiled
# on its own.
#
# A batch holds up to QV_UNITY_BYTES of source, so that no one compiler run
# is the tail of a build on two cores: the batches of a test program take a
# fair share each instead of eight files at a time, however large.
#
#   qv_unity_build(<target> <source>...)
if(NOT DEFINED QV_UNITY_BYTES)
  set(QV_UNITY_BYTES 64000)
endif()
function(qv_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(batches 0)
  foreach(src ${ARGN})
    file(STRINGS ${src} lines REGEX
      "^(#define +[A-Za-z_]|(template *<.*> *)?(struct|class|enum|enum class|union|using|typedef) +[A-Za-z_]|[A-Za-z_].*[ *&][A-Za-z_][A-Za-z0-9_]* *(\\[|=|\\(|;|\\{))")
    set(names "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define +([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(line MATCHES "^(template *<.*> *)?(struct|class|enum|enum class|union|using|typedef) +([A-Za-z_][A-Za-z0-9_]*)")
        if(NOT CMAKE_MATCH_3 STREQUAL "namespace")
          list(APPEND names ${CMAKE_MATCH_3})
        endif()
      elseif(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE|namespace|return|if|else|for|while)")
      elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]+([A-Za-z_][A-Za-z0-9_]*) *(\\[|=|\\(|;|\\{)")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
    file(SIZE ${src} bytes)
    if(src IN_LIST QV_UNITY_APART OR bytes GREATER_EQUAL QV_UNITY_BYTES)
      # Compiled on its own: a name of its own would clash, or it is a
      # batch's worth by itself.
      continue()
    endif()
    set(chosen -1)
    if(batches GREATER 0)
      math(EXPR last "${batches} - 1")
      foreach(i RANGE ${last})
        math(EXPR after "${size_${i}} + ${bytes}")
        if(after GREATER QV_UNITY_BYTES)
          continue()
        endif()
        set(clash FALSE)
        foreach(name IN LISTS names)
          if(name IN_LIST taken_${i})
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${i})
          break()
        endif()
      endforeach()
    endif()
    if(chosen EQUAL -1)
      set(chosen ${batches})
      math(EXPR batches "${batches} + 1")
      set(size_${chosen} 0)
      set(taken_${chosen} "")
      set(members_${chosen} "")
    endif()
    math(EXPR size_${chosen} "${size_${chosen}} + ${bytes}")
    list(APPEND taken_${chosen} ${names})
    list(APPEND members_${chosen} ${src})
  endforeach()
  # A batch of one file is that file compiled on its own.
  if(batches GREATER 0)
    math(EXPR last "${batches} - 1")
    foreach(i RANGE ${last})
      list(LENGTH members_${i} count)
      if(count GREATER 1)
        set_source_files_properties(${members_${i}} TARGET_DIRECTORY ${target} PROPERTIES
          UNITY_GROUP batch${i})
      endif()
    endforeach()
  endif()
endfunction()
