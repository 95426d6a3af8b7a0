# How the project registers its tests, so that every folder names them the
# same way:
#   - a GoogleTest program is talvo_<subsystem>[_<part>]_test, and each of
#     its tests is the ctest entry <subsystem>.[<part>.]<Suite>.<Test>;
#   - a script test is the ctest entry <subsystem>.<name>;
#   - every entry carries one label, <subsystem>, or <subsystem>-e2e for the
#     end-to-end ones (the real programs against the simulated modem); ctest
#     takes -L as a pattern, so `ctest -L server` picks both of the server's,
#     `ctest -L e2e` every end-to-end test and `ctest -LE e2e` the others.
# Without GoogleTest (TALVO_TESTS off) the GoogleTest programs are left out
# and the script tests stay.

# talvo_add_gtest(<subsystem> [PART <part>] [E2E] SOURCES <files...>
#                 [LIBRARIES <libraries...>] [PROPERTIES <test properties...>])
function(talvo_add_gtest subsystem)
  cmake_parse_arguments(TEST "E2E" "PART" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  if(NOT TALVO_TESTS)
    return()
  endif()
  set(target talvo_${subsystem}_test)
  set(prefix ${subsystem}.)
  if(TEST_PART)
    set(target talvo_${subsystem}_${TEST_PART}_test)
    set(prefix ${subsystem}.${TEST_PART}.)
  endif()
  add_executable(${target} ${TEST_SOURCES})
  target_link_libraries(${target} PRIVATE ${TEST_LIBRARIES} GTest::gtest_main)
  set(label ${subsystem})
  if(TEST_E2E)
    set(label ${subsystem}-e2e)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX ${prefix} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${label} ${TEST_PROPERTIES})
endfunction()

# talvo_add_script_test(<subsystem> <name> [E2E] COMMAND <command...>
#                       [PROPERTIES <test properties...>])
function(talvo_add_script_test subsystem name)
  cmake_parse_arguments(TEST "E2E" "" "COMMAND;PROPERTIES" ${ARGN})
  set(label ${subsystem})
  if(TEST_E2E)
    set(label ${subsystem}-e2e)
  endif()
  add_test(NAME ${subsystem}.${name} COMMAND ${TEST_COMMAND})
  set_tests_properties(${subsystem}.${name} PROPERTIES LABELS ${label} ${TEST_PROPERTIES})
endfunction()
