# Helpers for the test programs, which run natively and, in the Windows build,
# under wine through CMAKE_CROSSCOMPILING_EMULATOR.

# A path of the build machine as the test program sees it: under wine the Unix
# root is drive Z:.
function(kelp_test_path out path)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(${out} "Z:${path}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# Each case is labelled "unit", or the label given (LABEL e2e for the tests that run
# the programs), so that a preset can run one kind.
function(kelp_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;FIXTURE" "")
  if(NOT arg_LABEL)
    set(arg_LABEL unit)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  # One CTest entry per case, under wine too (through the cross-compiling
  # emulator), so that a failure or a skip names its case. The list is taken when
  # CTest starts; a first wine start in a fresh prefix can take a while.
  # A parameterized case is named by its name generator, not by its value.
  # With FIXTURE, every case sets up that fixture: a test that requires it runs after.
  set(fixture)
  if(arg_FIXTURE)
    set(fixture FIXTURES_SETUP ${arg_FIXTURE})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES LABELS ${arg_LABEL} ${fixture})
endfunction()
