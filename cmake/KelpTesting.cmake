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

function(kelp_add_gtest target)
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # One wine start per test program rather than per test case: wine starts slowly.
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
