# The Windows test executable, run under Wine by tools/windows/test.sh (and
# on Windows as it is): the tests of tests/windows, which exercise the
# Windows platform layer, the scan, the readers, the index and the vault on
# Windows paths, plus the shared tests that hold no POSIX assumptions.
# Included by tests/CMakeLists.txt on Windows, after the lists of the shared
# test files (<dir>_tests).

set(windows_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(shared_tests_dir ${CMAKE_CURRENT_SOURCE_DIR})

set(windows_tests
  windows/child_process_test.cpp
  windows/environment_test.cpp
  windows/files_test.cpp
  windows/index_test.cpp
  windows/readers_test.cpp
  windows/scan_test.cpp
  windows/shell_test.cpp
  windows/vault_test.cpp
  windows/watch_test.cpp
)
# Shared tests that run unchanged on Windows.
set(portable_tests
  cli/arguments_test.cpp
  cli/display_text_test.cpp
  cli/json_line_test.cpp
  cli/progress_line_test.cpp
  common/text_test.cpp
  extract/file_types_test.cpp
  extract/text_sniff_test.cpp
  index/fts_tokenizer_test.cpp
  index/match_expression_test.cpp
  scan/blocking_queue_test.cpp
  scan/seen_files_test.cpp
  vault/crypto_test.cpp
  vault/key_derivation_test.cpp
  vault/vault_format_test.cpp
)
# Left out, each for the POSIX its code holds (its assertions stay as they
# are):
#   cli: absolute_path; extract: binary_strings, every_format,
#   extract_content, hostile_input, office_text, plain_text, sqlite_text;
#   index: database, file_removal, filtered_search, fts_fill, index_roots,
#   match_spans, name_index, path_rows, search, search_engine,
#   stored_file_lookup; scan: file_kinds, indexer, pending_changes,
#   rescan, rescan_ntfs, scan_pipeline, skip_rules, text_fill,
#   usn_enumeration, usn_indexer, usn_paths, usn_records, vanished_files,
#   watcher, watcher_faults; vault: index_check, vault, vault_interop,
#   vault_recovery, vault_safety -- paths and names as char strings where
#   the code takes NativeString (UTF-16 on Windows), in the tests or in
#   their fixtures (scan_fixtures.h, usn_fake_volume.h, vault_fixture.h);
#   scan/directory_walk -- <sys/mount.h> (a tmpfs mount);
#   vault/vault_stream -- <sys/resource.h> (a file-size limit);
#   extract/pdf_converter, extract/pdf_text -- their fixtures need OpenSSL's
#   MD5, and the converter tests POSIX processes;
#   common/log -- reads back LF line ends (the log writes CRLF on Windows);
#   extract/shared_library -- loads libz.so.1 and expects ".so" names;
#   cli/cli_* -- run the Linux tarnwick-cli; platform, app, ui -- POSIX
#   calls, or the GLFW window (tests/windows has the Windows ones).
set(windows_test_sources ${windows_tests} ${portable_tests})
list(TRANSFORM windows_test_sources PREPEND ${shared_tests_dir}/)

# tests/support/test_files.h for Windows, and the document builders of the
# reader tests.
add_library(tarnwick_windows_test_support STATIC
  ${windows_tests_dir}/test_files_windows.cpp ${windows_tests_dir}/windows_fixture.cpp
  ${shared_tests_dir}/extract/reader_fixtures.cpp)
target_include_directories(tarnwick_windows_test_support PUBLIC ${shared_tests_dir} ${windows_tests_dir})
target_compile_options(tarnwick_windows_test_support PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(tarnwick_windows_test_support PUBLIC tarnwick_core tw_gtest tw_zip tw_sqlite3 tw_zlib)

# The command-line tool's parts (its entry point aside) for the tests of its
# argument parsing and output lines.
add_executable(tarnwick_windows_tests ${windows_test_sources} ${cli_source_paths})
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
  TARNWICK_WINDOWS_TEST_DATA="${windows_tests_dir}/data"
  TARNWICK_VAULT_TEST_DATA="${shared_tests_dir}/vault/data")
# At the top of the build folder, where tools/windows/test.sh runs them.
set_target_properties(tarnwick_windows_tests tarnwick_args_echo tarnwick_child_starter PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
