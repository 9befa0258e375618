# Extra targets of the platform tests.

# A parent to kill: starts a child and waits (the parent-death tests).
add_executable(platform_child_starter ${CMAKE_CURRENT_LIST_DIR}/helpers/child_starter.cpp)
target_compile_options(platform_child_starter PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(platform_child_starter PRIVATE tarnwick_platform)
if(TARGET platform_tests)
  add_dependencies(platform_tests platform_child_starter)
  target_compile_definitions(platform_tests PRIVATE
    TARNWICK_CHILD_STARTER="$<TARGET_FILE:platform_child_starter>")
endif()
