# Test registration in the Windows build. Each test executable is one ctest test run under
# Wine (the toolchain's emulator): asking every executable for its list of tests at build
# time would start Wine once more per executable for nothing, and GoogleTest prints each
# failing case in the test's output anyway.
function(gtest_discover_tests target)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES TIMEOUT 300)
endfunction()
