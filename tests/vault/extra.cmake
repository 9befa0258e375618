# The vault tests read the vault files of the other builds from here.
if(TARGET vault_tests)
  target_compile_definitions(vault_tests PRIVATE TARNWICK_VAULT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/vault/data"
    TARNWICK_WINDOWS_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/windows/data")
endif()
