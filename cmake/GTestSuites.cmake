# Run in script mode after a GoogleTest program is built: lists its tests
# and writes a CTest file with one test per suite (a process runs every
# test of the suite), for builds whose programs take long to start.
#
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... [-D TEST_EMULATOR=...]
#         -D TEST_TIMEOUT=... [-D TEST_SKIP_RETURN_CODE=...] -P GTestSuites.cmake
#
# A suite "Name" becomes the CTest test "Name.*"; a parameterised suite
# "Prefix/Name" becomes "Prefix/Name.*", so suite-name patterns that expect
# the dot keep matching.

execute_process(
  COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE listed
  TIMEOUT 60)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot (a comment
  # naming the type parameter may follow).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}.*]==] ${TEST_EMULATOR} [==[${TEST_EXECUTABLE}]==] "
      "[==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES TIMEOUT ${TEST_TIMEOUT}")
    if(DEFINED TEST_SKIP_RETURN_CODE)
      string(APPEND script " SKIP_RETURN_CODE ${TEST_SKIP_RETURN_CODE}")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
