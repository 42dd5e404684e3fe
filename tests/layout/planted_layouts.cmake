# Runs the layout check on a small tree of six targets, once as it is and once for each planted
# break of a rule, and fails unless the clean tree passes and each break is reported as expected.
#
#   cmake -DCHECK=cmake/check_layout.cmake -DWORK=<scratch folder> -P planted_layouts.cmake
#
# The tree: low; high links low; gui links low and Qt and keeps its Qt-typed header in gui/qt/;
# plain links gui but Qt does not reach it; the program app (app/main.cpp) links the library of
# its folder, app_lib, which links high. tests/ holds a header no layer may include. The tree has
# no README.md (whose tables the check reads only when there is one) but in the case that plants one.
cmake_minimum_required(VERSION 3.25)
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=<check_layout.cmake> -DWORK=<folder> -P planted_layouts.cmake")
endif()

set(base_files
  "low/low.h|#pragma once\n#include <string>\n"
  "high/high.h|#pragma once\n#include \"low/low.h\"\n"
  "high/high.cpp|#include \"high/high.h\"\n#include \"high.h\"\n"
  "gui/gui.h|#pragma once\n#include \"low/low.h\"\n"
  "gui/qt/typed.h|#pragma once\n#include <QImage>\n#include \"gui/gui.h\"\n"
  "gui/gui.cpp|#include <QPainter>\n#include \"gui/qt/typed.h\"\n"
  "plain/plain.cpp|#include \"gui/gui.h\"\n"
  "app/app.h|#pragma once\n#include \"high/high.h\"\n"
  "app/main.cpp|#include \"app/app.h\"\n#include \"low/low.h\"\n"
  "tests/support/fixture.h|#pragma once\n")

set(base_layout [=[
set(LAYOUT_QT_FREE "low;high")
set(LAYOUT_TARGETS "low;high;gui;plain;app_lib;app")
set(LAYOUT_TYPE_low STATIC_LIBRARY)
set(LAYOUT_DIR_low low)
set(LAYOUT_SOURCES_low "")
set(LAYOUT_LINKS_low "")
set(LAYOUT_QT_low FALSE)
set(LAYOUT_TYPE_high STATIC_LIBRARY)
set(LAYOUT_DIR_high high)
set(LAYOUT_SOURCES_high "high/high.cpp")
set(LAYOUT_LINKS_high "low")
set(LAYOUT_QT_high FALSE)
set(LAYOUT_TYPE_gui STATIC_LIBRARY)
set(LAYOUT_DIR_gui gui)
set(LAYOUT_SOURCES_gui "gui/gui.cpp")
set(LAYOUT_LINKS_gui "low")
set(LAYOUT_QT_gui TRUE)
set(LAYOUT_TYPE_plain STATIC_LIBRARY)
set(LAYOUT_DIR_plain plain)
set(LAYOUT_SOURCES_plain "plain/plain.cpp")
set(LAYOUT_LINKS_plain "gui;low")
set(LAYOUT_QT_plain FALSE)
set(LAYOUT_TYPE_app_lib STATIC_LIBRARY)
set(LAYOUT_DIR_app_lib app)
set(LAYOUT_SOURCES_app_lib "")
set(LAYOUT_LINKS_app_lib "high;low")
set(LAYOUT_QT_app_lib FALSE)
set(LAYOUT_TYPE_app EXECUTABLE)
set(LAYOUT_DIR_app app)
set(LAYOUT_SOURCES_app "app/main.cpp")
set(LAYOUT_LINKS_app "app_lib;high;low")
set(LAYOUT_QT_app FALSE)
]=])

set(failures 0)

# One case: the base tree with FILES (entries "path|content", as base_files) planted and the LAYOUT
# lines added; EXPECT is the regular expression of the report, or empty when the check must pass.
# (LAYOUT and the contents hold no semicolon: each passes as one argument.)
function(planted name)
  cmake_parse_arguments(ARG "" "LAYOUT;EXPECT" "FILES" ${ARGN})
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry IN LISTS base_files ARG_FILES)
    string(REGEX MATCH "^([^|]*)\\|(.*)$" entry "${entry}")
    string(REPLACE "\\n" "\n" content "${CMAKE_MATCH_2}")
    file(WRITE ${root}/${CMAKE_MATCH_1} "${content}")
  endforeach()
  file(WRITE ${root}/layout.cmake "set(LAYOUT_ROOT \"${root}\")\n${base_layout}${ARG_LAYOUT}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLAYOUT=${root}/layout.cmake -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if("${ARG_EXPECT}" STREQUAL "")
    set(ok FALSE)
    if(result EQUAL 0)
      set(ok TRUE)
    endif()
  else()
    set(ok FALSE)
    if(NOT result EQUAL 0 AND out MATCHES "${ARG_EXPECT}")
      set(ok TRUE)
    endif()
  endif()
  if(ok)
    message(STATUS "${name}: as expected")
  else()
    message("${name}: not as expected (exit ${result}, expected \"${ARG_EXPECT}\"):\n${out}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

planted(clean)
planted(climbs FILES "low/climb.h|#pragma once\n#include \"high/high.h\"\n"
  EXPECT "low/climb\\.h:2: #include \"high/high\\.h\": low \\(low/\\) does not link high \\(high/\\)")
planted(climbs_relative FILES "low/relative.cpp|#include \"../high/high.h\"\n"
  EXPECT "low/relative\\.cpp:1: .*: low \\(low/\\) does not link high \\(high/\\)")
planted(qt_where_qt_is_not FILES "high/uses_qt.cpp|#include <vector>\n\n#include <QString>\n"
  EXPECT "high/uses_qt\\.cpp:3: #include <QString>: high \\(high/\\) does not link Qt")
planted(qt_typed_header FILES "plain/typed.cpp|#include \"gui/qt/typed.h\"\n"
  EXPECT "plain/typed\\.cpp:1: .*: a Qt-typed header, and plain \\(plain/\\) does not link Qt")
planted(qt_outside_qt_folder FILES "gui/bare.h|#pragma once\n#include <QColor>\n"
  EXPECT "gui/bare\\.h:2: #include <QColor>: a header of gui outside its qt/ folder names no Qt")
planted(test_header FILES "high/fixture_user.cpp|#include \"tests/support/fixture.h\"\n"
  EXPECT "high/fixture_user\\.cpp:1: .*: high includes a header of tests/, which belongs to no layer")
planted(qt_through_a_header FILES "low/wrap.h|#pragma once\n#include <QString>\n"
  "high/wrapped.cpp|#include <vector>\n#include \"low/wrap.h\"\n"
  EXPECT "high/wrapped\\.cpp:2: .*: brings in Qt \\(low/wrap\\.h -> <QString>\\), and high \\(high/\\) stays free of Qt")
planted(readme_rows FILES "README.md|| `low/` | `low` | the lowest |\n| `low/` | `low` | again |\n"
  EXPECT "README\\.md: 2 rows for low/ in its tables, one expected.*README\\.md: 0 rows for high/")
planted(two_libraries LAYOUT [=[
list(APPEND LAYOUT_TARGETS extra)
set(LAYOUT_TYPE_extra STATIC_LIBRARY)
set(LAYOUT_DIR_extra high)
]=] EXPECT "folder high/ holds the targets high, extra")
planted(program_beyond_main LAYOUT [=[list(APPEND LAYOUT_SOURCES_app app/more.cpp)]=]
  EXPECT "folder app/ holds the targets app_lib, app")
planted(source_elsewhere LAYOUT [=[list(APPEND LAYOUT_SOURCES_high low/low.cpp)]=]
  EXPECT "low/low\\.cpp: a source of high \\(high/\\) lies in the folder of low \\(low/\\)")
planted(qt_free_folder LAYOUT [=[set(LAYOUT_QT_high TRUE)]=]
  EXPECT "high \\(high/\\) links Qt, but high/ stays free of Qt")

if(failures GREATER 0)
  message(FATAL_ERROR "layout check: ${failures} planted case(s) not as expected")
endif()
