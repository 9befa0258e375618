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
  cli/absolute_path_test.cpp
  cli/arguments_test.cpp
  cli/display_text_test.cpp
  cli/json_line_test.cpp
  cli/progress_line_test.cpp
  common/log_test.cpp
  common/text_test.cpp
  extract/binary_strings_test.cpp
  extract/every_format_test.cpp
  extract/extract_content_test.cpp
  extract/file_types_test.cpp
  extract/hostile_input_test.cpp
  extract/office_text_test.cpp
  extract/pdf_converter_test.cpp
  extract/pdf_text_test.cpp
  extract/plain_text_test.cpp
  extract/shared_library_test.cpp
  extract/sqlite_text_test.cpp
  extract/text_sniff_test.cpp
  index/database_test.cpp
  index/file_removal_test.cpp
  index/filtered_search_test.cpp
  index/fts_fill_test.cpp
  index/fts_layout_test.cpp
  index/fts_side_index_test.cpp
  index/fts_tokenizer_test.cpp
  index/index_roots_test.cpp
  index/match_expression_test.cpp
  index/match_spans_test.cpp
  index/name_index_test.cpp
  index/path_rows_test.cpp
  index/search_engine_test.cpp
  index/search_test.cpp
  index/stored_file_lookup_test.cpp
  scan/blocking_queue_test.cpp
  scan/directory_walk_test.cpp
  scan/file_kinds_test.cpp
  scan/indexer_test.cpp
  scan/pending_changes_test.cpp
  scan/rescan_test.cpp
  scan/scan_pipeline_test.cpp
  scan/seen_files_test.cpp
  scan/skip_rules_test.cpp
  scan/text_fill_test.cpp
  scan/usn_enumeration_test.cpp
  scan/usn_paths_test.cpp
  scan/usn_records_test.cpp
  scan/vanished_files_test.cpp
  scan/watcher_faults_test.cpp
  scan/watcher_test.cpp
  vault/crypto_test.cpp
  vault/index_check_test.cpp
  vault/key_derivation_test.cpp
  vault/vault_format_test.cpp
  vault/vault_interop_test.cpp
  vault/vault_recovery_test.cpp
  vault/vault_safety_test.cpp
  vault/vault_stream_test.cpp
  vault/vault_test.cpp
)
# Left out, each for the POSIX its code holds (its assertions stay as they
# are):
#   scan/rescan_ntfs, scan/usn_indexer -- a scripted volume's paths
#   ("D:\Data\notes.txt") name files of the current folder, a name only
#   POSIX allows (a backslash in a file name);
#   index/query_filters -- POSIX folders in its in: cases ("/home/me" is
#   absolute, $HOME the home folder) and the time zone set through TZ;
#   <dir>/*_posix -- what only POSIX has: "//" and "/" as roots, pdftotext
#   and fake converters as child processes (shell scripts, signals, /proc),
#   links, FIFOs, names that are not UTF-8, file modes, mounts, getrusage,
#   deleting a file held open, case-sensitive names, inotify's watch limit,
#   /proc/self/smaps;
#   cli/cli_* -- run the Linux tarnwick-cli; platform, app, ui -- POSIX
#   calls, or the GLFW window (tests/windows has the Windows ones).
set(windows_test_sources ${windows_tests} ${portable_tests})
list(TRANSFORM windows_test_sources PREPEND ${shared_tests_dir}/)

# tests/support/test_files.h and system_library.h for Windows, and the
# document builders of the reader tests.
add_library(tarnwick_windows_test_support STATIC
  ${windows_tests_dir}/test_files_windows.cpp ${windows_tests_dir}/windows_fixture.cpp
  ${windows_tests_dir}/system_library_windows.cpp ${windows_tests_dir}/wine_windows.cpp
  ${shared_tests_dir}/extract/reader_fixtures.cpp ${shared_tests_dir}/extract/pdf_fixtures.cpp
  ${shared_tests_dir}/extract/md5.cpp)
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
