# A sanitizer build runs several times slower (scripts/sanitize.sh): every test's time
# limit is multiplied by OL_TEST_TIMEOUT_FACTOR.
set(OL_TEST_TIMEOUT_FACTOR 1 CACHE STRING "Multiplies the time limit of every test")

# ol_test_timeout(<variable> <seconds>): a test's time limit in this build.
function(ol_test_timeout out seconds)
  math(EXPR scaled "${seconds} * ${OL_TEST_TIMEOUT_FACTOR}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

# ol_add_gtest(<target> SOURCES ... LIBS ... [GUI] [RENDER])
#   One GoogleTest binary per folder. Every test process runs in a home and config
#   folder of its own (the settings store is created before main), offscreen for Qt;
#   RENDER wraps it in xvfb-run for anything that opens a render window. Widget tests
#   may include testsupport/Screenshot.h; their screenshots go below the build folder
#   unless OL_SCREENSHOT_DIR names another.
#   A test whose suite or name contains "Regression" guards a mended fault: it also gets
#   the label "regression" (ctest -L regression).
function(ol_add_gtest target)
  cmake_parse_arguments(ARG "GUI;RENDER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_GUI OR ARG_RENDER)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/QtTestMain.cpp)
    target_link_libraries(${target} PRIVATE Qt5::Widgets)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
                               OL_DEFAULT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  set(runner ${PROJECT_SOURCE_DIR}/cmake/isolated-run.sh)
  if(ARG_RENDER)
    set(runner ${PROJECT_SOURCE_DIR}/cmake/isolated-run.sh;--xvfb)
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  set(has_regression FALSE)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(src_path ${src} ABSOLUTE)
    if(EXISTS ${src_path})
      file(STRINGS ${src_path} hits REGEX "Regression" LIMIT_COUNT 1)
      if(hits)
        set(has_regression TRUE)
      endif()
    endif()
  endforeach()
  if(has_regression)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Regression*"
                         PROPERTIES TIMEOUT 300 LABELS ${target})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "*Regression*"
                         TEST_LIST ${target}_REGRESSION_TESTS
                         PROPERTIES TIMEOUT 300)
    # The discovered tests' properties cannot carry a list: label them after discovery.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_regression_labels.cmake)
    file(WRITE ${label_file}
         "if(${target}_REGRESSION_TESTS)\n"
         "  set_tests_properties(\${${target}_REGRESSION_TESTS} PROPERTIES LABELS \"${target};regression\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS ${target})
  endif()
  # The discovered tests keep 300 s above (changing it would relink every test program):
  # a larger factor sets their limit after discovery.
  ol_test_timeout(timeout 300)
  if(NOT timeout EQUAL 300)
    set(timeout_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_timeouts.cmake)
    file(WRITE ${timeout_file}
         "foreach(tests IN ITEMS \"\${${target}_TESTS}\" \"\${${target}_REGRESSION_TESTS}\")\n"
         "  if(tests)\n"
         "    set_tests_properties(\${tests} PROPERTIES TIMEOUT ${timeout})\n"
         "  endif()\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${timeout_file})
  endif()
endfunction()

# A locale with a decimal comma for the tests of numbers written and read as text, made
# into the build folder once (no change to the machine's settings); the tests point
# LOCPATH at OL_TEST_LOCALES. Without localedef or the package "locales" they skip.
set(OL_TEST_LOCALES ${CMAKE_BINARY_DIR}/locale)
if(OL_BUILD_TESTS AND NOT EXISTS ${OL_TEST_LOCALES}/de_DE.UTF-8/LC_NUMERIC)
  find_program(OL_LOCALEDEF localedef)
  if(OL_LOCALEDEF)
    file(MAKE_DIRECTORY ${OL_TEST_LOCALES})
    # -c: a warning about the character map still writes the locale.
    execute_process(COMMAND ${OL_LOCALEDEF} -c -i de_DE -f UTF-8 ${OL_TEST_LOCALES}/de_DE.UTF-8
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT EXISTS ${OL_TEST_LOCALES}/de_DE.UTF-8/LC_NUMERIC)
    message(WARNING "No de_DE.UTF-8 locale could be made in ${OL_TEST_LOCALES} (install the package \"locales\"): the locale tests will skip")
  endif()
endif()
