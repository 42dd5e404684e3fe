# One place that sets warnings and sanitizers for every target of the tree.
function(lumivale_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 reports false overlaps in inlined std::string concatenation at -O2 and above.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unity build includes each source into a batch file, so g++ takes the types of a source's
    # anonymous namespace for a header's and warns of every class holding one.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(LUMIVALE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sanitizers apply to the whole build so that every object agrees on them.
if(LUMIVALE_ASAN AND LUMIVALE_TSAN)
  message(FATAL_ERROR "LUMIVALE_ASAN and LUMIVALE_TSAN exclude each other")
endif()
if(LUMIVALE_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LUMIVALE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(LUMIVALE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LUMIVALE_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
if(LUMIVALE_FUZZ)
  # Coverage for libFuzzer in every object; the fuzz programs link the fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A library of one layer: sources of its folder, headers reached from the tree root.
function(lumivale_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_SOURCES)
    # A layer whose sources are not written yet still exists for those that link it.
    set(ARG_SOURCES ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  lumivale_target_options(${target})
endfunction()

# A test program of GoogleTest cases, registered with CTest.
# PROPERTIES: further test properties of every case (e.g. RUN_SERIAL TRUE).
# OWN_DISPLAY: each case runs on a virtual X server of its own (tests/support/own_display.sh), for
# cases that need the keyboard focus or a window's place whatever other suites do meanwhile.
function(lumivale_test target)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT TARGET lumivale_test_main)
    # One main for every test program (tests/support/test_main.cpp says why it is not GoogleTest's).
    add_library(lumivale_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(lumivale_test_main PUBLIC GTest::gtest)
    lumivale_target_options(lumivale_test_main)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} lumivale_test_main GTest::gtest GTest::gmock)
  lumivale_target_options(${target})
  lumivale_version_record(${target} tests)
  if(ARG_OWN_DISPLAY)
    # The test command's runner: the discovery and every case go through it.
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()

# The sources of a layer's folder (not its sub-folders), found again whenever files are added.
function(lumivale_sources out)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A test program made of the files of this folder whose names start with a prefix, when any exist.
function(lumivale_test_group target prefix)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "" "LIBS;LABELS;PROPERTIES" ${ARGN})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${prefix}*_test.cpp)
  if(found)
    set(libs ${ARG_LIBS})
    if(TARGET lumivale_test_support)
      list(APPEND libs lumivale_test_support)
    endif()
    set(own)
    if(ARG_OWN_DISPLAY)
      set(own OWN_DISPLAY)
    endif()
    lumivale_test(${target} SOURCES ${found} LIBS ${libs} LABELS ${ARG_LABELS} ${own}
      PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# A library of a graphical layer: like lumivale_library, with Qt's meta-object compiler on.
function(lumivale_qt_library target)
  lumivale_library(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
endfunction()
