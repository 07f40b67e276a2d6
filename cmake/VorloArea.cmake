# vorlo_area_include_root(FOLDER ROOT)
# The include root of the area src/FOLDER: a folder of the build holding ROOT/FOLDER with a link to
# each header of src/FOLDER and to its detail/ folder. Any other subfolder is an area of its own
# (src/shell/gtk) and gets its own root, so the GTK-free shell does not see the GTK one. The links
# follow src/ on every build (CONFIGURE_DEPENDS): a new header is seen without a manual configure.
function(vorlo_area_include_root folder root)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src/${folder}
    ${CMAKE_SOURCE_DIR}/src/${folder}/*)
  foreach(e ${entries})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder}/${e})
      if(NOT e STREQUAL "detail")
        continue()
      endif()
    elseif(NOT e MATCHES "\\.(hpp|h|inc)$")
      continue()
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder}/${e} ${root}/${folder}/${e} SYMBOLIC)
  endforeach()
endfunction()

# vorlo_area(FOLDER SOURCES ... DEPS ...)
# The static library of src/FOLDER, named after it: vorlo_session for src/session, vorlo_shell_gtk
# for src/shell/gtk. Relative sources are files of src/FOLDER; absolute ones (generated) are kept.
# The public header of the area is its surface.
# Layers are a build fact: headers are included as "area/header.hpp", and an area's include path
# holds only its own root (vorlo_area_include_root) and, through its PUBLIC links, the roots of the
# areas it links, so an include of any other area does not compile (vorlo_layer_test checks it).
function(vorlo_area folder)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(sources)
  foreach(s ${A_SOURCES})
    if(IS_ABSOLUTE "${s}")
      list(APPEND sources "${s}")
    else()
      list(APPEND sources "${CMAKE_SOURCE_DIR}/src/${folder}/${s}")
    endif()
  endforeach()
  add_library(vorlo_${name} STATIC ${sources})
  set(root ${CMAKE_BINARY_DIR}/area_include/${name})
  vorlo_area_include_root(${folder} ${root})
  target_include_directories(vorlo_${name} PUBLIC ${root})
  target_link_libraries(vorlo_${name} PUBLIC ${A_DEPS})
endfunction()

# vorlo_shell_pch(TARGET ...)
# The targets compile with the precompiled header of the shell (src/shell/precompiled.hpp), built
# once with the shell's flags. Its users need the flags it was built with: the defines and include
# paths the shell's header needs (fmt's header-only define, the configuration's folder) without
# linking the shell, and -pthread, which some get from GLib's flags and the others here. gcc falls
# back to the header's text when a flag differs, so a target missing one would not even compile.
function(vorlo_shell_pch)
  foreach(target ${ARGN})
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:vorlo_shell,INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:vorlo_shell,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE -pthread)
    target_precompile_headers(${target} REUSE_FROM vorlo_shell)
  endforeach()
endfunction()

# The tests of an area live in tests/AREA/ and carry the CTest label AREA, so
# `ctest --preset debug -L AREA` runs exactly them. AREA is a folder of src/, or a top-level one
# such as config/.
function(vorlo_check_test_area area)
  if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/src/${area}" AND NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${area}")
    message(FATAL_ERROR "${area} is no folder of src/: the label of a test names the area it tests")
  endif()
endfunction()

# vorlo_test_executable(AREA NAME SOURCES ... DEPS ...)
# A test executable of files of tests/AREA/ (relative to it), linked with the test support (the
# in-process fake shell) and GoogleTest. The caller adds its runs with vorlo_test_command. The files
# of one test share one translation unit, so their file-local helpers need distinct names.
function(vorlo_test_executable area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  vorlo_check_test_area(${area})
  list(TRANSFORM A_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/tests/${area}/")
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vorlo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # One compilation of all the files of a test (VORLO_TEST_UNITY_BUILD): GoogleTest, the JSON
  # library, Asio and the fake shell are parsed and generated once per test, not once per file.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ${VORLO_TEST_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
  # The one precompiled header of the tests (tests/support/test_pch.hpp). Its users need the flags
  # it was built with: some tests get -pthread from GLib's flags, the others get it here.
  target_compile_options(${name} PRIVATE -pthread)
  target_precompile_headers(${name} REUSE_FROM vorlo_test_pch)
endfunction()

# vorlo_test(AREA SOURCES ... DEPS ...)
# The executable AREA_test of tests/AREA/, each of its cases a CTest test labelled AREA.
function(vorlo_test area)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  vorlo_test_executable(${area} ${area}_test SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  gtest_discover_tests(${area}_test DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area} ENVIRONMENT "VORLO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# vorlo_test_command(AREA NAME name COMMAND ...)
# One CTest test that runs a command (a script, or a test executable under Xvfb), labelled AREA.
function(vorlo_test_command area)
  cmake_parse_arguments(A "" "NAME" "COMMAND" ${ARGN})
  vorlo_check_test_area(${area})
  add_test(NAME ${A_NAME} COMMAND ${A_COMMAND})
  set_tests_properties(${A_NAME} PROPERTIES LABELS ${area})
endfunction()

# vorlo_layer_test(AREA OWN HIGHER)
# A CTest test, labelled AREA, that an include of HIGHER does not compile in the area src/AREA
# while one of OWN does, both with the include path the area's sources compile with
# (cmake/LayerProbe.cmake).
function(vorlo_layer_test area own higher)
  string(REPLACE "/" "_" name "${area}")
  foreach(header ${own} ${higher})
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/src/${header}")
      message(FATAL_ERROR "vorlo_layer_test: src/${header} does not exist, so the probe would prove nothing")
    endif()
  endforeach()
  string(REGEX REPLACE "[/.]" "_" probe "${higher}")
  set(work ${CMAKE_BINARY_DIR}/layer_probes/${name}_${probe})
  file(MAKE_DIRECTORY ${work})
  vorlo_test_command(${area} NAME layers_${name}_cannot_include_${probe}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DWORK=${work} -DOWN=${own} -DHIGHER=${higher}
            "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:vorlo_${name},INCLUDE_DIRECTORIES>,|>"
            -P ${CMAKE_SOURCE_DIR}/cmake/LayerProbe.cmake)
endfunction()
