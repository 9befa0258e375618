# The Windows test executable, run under Wine by tools/windows/test.sh (and
# on Windows as it is): the tests of tests/windows, which exercise the
# Windows platform layer, the scan, the readers, the index and the vault on
# Windows paths, plus the shared tests that hold no POSIX assumptions.
# Included by win/CMakeLists.txt; `src` and the tarnwick_* targets come from
# there.

set(windows_tests_dir ${TARNWICK_ROOT}/tests/windows)
set(shared_tests_dir ${TARNWICK_ROOT}/tests)

file(GLOB windows_test_sources CONFIGURE_DEPENDS ${windows_tests_dir}/*_test.cpp)
# Shared tests that run unchanged on Windows: pure logic and byte-level
# formats, no POSIX paths, modes or processes.
set(portable_tests
  ${shared_tests_dir}/common/text_test.cpp
  ${shared_tests_dir}/extract/file_types_test.cpp
  ${shared_tests_dir}/index/match_expression_test.cpp
  ${shared_tests_dir}/scan/blocking_queue_test.cpp
  ${shared_tests_dir}/vault/crypto_test.cpp
  ${shared_tests_dir}/vault/key_derivation_test.cpp
  ${shared_tests_dir}/vault/vault_format_test.cpp)
foreach(test_source IN LISTS portable_tests)
  if(EXISTS ${test_source})
    list(APPEND windows_test_sources ${test_source})
  endif()
endforeach()

# tests/support/test_files.h for Windows, and the document builders of the
# reader tests.
add_library(tarnwick_windows_test_support STATIC
  ${windows_tests_dir}/test_files_windows.cpp ${windows_tests_dir}/windows_fixture.cpp
  ${shared_tests_dir}/extract/reader_fixtures.cpp)
target_include_directories(tarnwick_windows_test_support PUBLIC ${shared_tests_dir} ${windows_tests_dir})
target_compile_options(tarnwick_windows_test_support PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(tarnwick_windows_test_support PUBLIC tarnwick_core tw_gtest tw_zip tw_sqlite3 ZLIB::ZLIB)

add_executable(tarnwick_windows_tests ${windows_test_sources})
target_compile_options(tarnwick_windows_tests PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(tarnwick_windows_tests PRIVATE tarnwick_core tarnwick_windows_test_support tw_gtest_main)

# A console program that prints its arguments, one per line, as UTF-8: the
# child-process tests check what a child receives.
add_executable(tarnwick_args_echo ${windows_tests_dir}/helpers/args_echo.cpp)
target_compile_options(tarnwick_args_echo PRIVATE ${TARNWICK_WARNINGS})
target_link_options(tarnwick_args_echo PRIVATE -municode)
add_dependencies(tarnwick_windows_tests tarnwick_args_echo)

# A parent to kill: starts a child and waits (the parent-death test).
add_executable(tarnwick_child_starter ${windows_tests_dir}/helpers/child_starter.cpp)
target_compile_options(tarnwick_child_starter PRIVATE ${TARNWICK_WARNINGS})
target_link_options(tarnwick_child_starter PRIVATE -municode)
target_link_libraries(tarnwick_child_starter PRIVATE tarnwick_platform)
add_dependencies(tarnwick_windows_tests tarnwick_child_starter)
# The vault test finds the Linux build's vault file here unless
# TARNWICK_TEST_DATA names another folder.
target_compile_definitions(tarnwick_windows_tests PRIVATE
  TARNWICK_WINDOWS_TEST_DATA="${windows_tests_dir}/data")
