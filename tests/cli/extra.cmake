# The CLI's tests: unit tests of src/cli (compiled in, main.cpp aside) and
# tests that run the built tarnwick-cli binary.
if(TARGET cli_tests AND TARGET tarnwick-cli)
  target_sources(cli_tests PRIVATE ${cli_source_paths} ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_runner.cpp)
  target_compile_definitions(cli_tests PRIVATE TARNWICK_CLI_PATH="$<TARGET_FILE:tarnwick-cli>"
    TARNWICK_FIRST_FORMAT_VAULT="${CMAKE_SOURCE_DIR}/tests/windows/data/linux_vault_twv1.bin")
  add_dependencies(cli_tests tarnwick-cli)
endif()
