# Unity builds: a target compiles its sources in batches, one compiler run
# for several files. Files of a batch share one translation unit, so two
# files that each define the same file-local name (a kFields table, a Case
# struct, a helper function, a macro) cannot share a batch. qv_unity_build
# finds such names (definitions that start a line) and compiles a file on its
# own when it defines a name that a file already in the batches defines, or
# when it is listed in QV_UNITY_APART (names that hide another file's uses).
#
#   qv_unity_build(<target> <source>...)
function(qv_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  set(taken "")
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
    set(clash FALSE)
    if(src IN_LIST QV_UNITY_APART)
      set(clash TRUE)
    endif()
    foreach(name IN LISTS names)
      if(name IN_LIST taken)
        set(clash TRUE)
        break()
      endif()
    endforeach()
    if(clash)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
        SKIP_UNITY_BUILD_INCLUSION ON)
    else()
      list(APPEND taken ${names})
    endif()
  endforeach()
endfunction()
