# How a source folder builds itself: one library of the sources that need no
# window, and one of its widget classes (files named *_qt.cpp and *_qt.h), so
# that the folder's logic and its tests link no Qt.
#
#   qv_folder_library(<name> [USES <library>...] [UI_USES <library>...])
#
# <name> holds the folder's plain sources and links what USES names;
# <name>_ui holds the widget classes and links <name>, the _ui library of
# every USES entry that has one, and UI_USES. A folder without plain sources
# (or without widgets) still gets both names, as interface libraries, so that
# the folders above it need not know.
function(qv_folder_library name)
  cmake_parse_arguments(ARG "" "" "USES;UI_USES" ${ARGN})
  file(GLOB plain CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER plain EXCLUDE REGEX "_qt\\.cpp$")
  file(GLOB ui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_qt.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_qt.h)

  if(plain)
    add_library(${name} STATIC ${plain})
    target_link_libraries(${name} PUBLIC ${ARG_USES})
    qv_precompile(${name} PLAIN)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_USES})
  endif()

  set(ui_links ${name})
  foreach(lib ${ARG_USES})
    if(TARGET ${lib}_ui)
      list(APPEND ui_links ${lib}_ui)
    endif()
  endforeach()
  list(APPEND ui_links ${ARG_UI_USES} Qt6::Widgets)
  if(ui)
    add_library(${name}_ui STATIC ${ui})
    set_target_properties(${name}_ui PROPERTIES AUTOMOC ON)
    target_link_libraries(${name}_ui PUBLIC ${ui_links})
    qv_precompile(${name}_ui WIDGETS)
  else()
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${ui_links})
  endif()
endfunction()
