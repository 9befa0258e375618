# Without the desktop program (TARNWICK_BUILD_APP=OFF) there is no library
# for these tests to link: leave them out of "all".
if(NOT TARGET tarnwick_app AND TARGET app_tests)
  set_target_properties(app_tests PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

# The end-to-end test of the desktop program: the real `tarnwick` under a
# virtual X display (Xvfb), driven with xdotool, looked at with ImageMagick's
# import and tesseract. Its screenshots stay in <build>/test-artifacts.
find_package(X11)
if(TARGET tarnwick AND X11_FOUND)
  add_executable(x11_send_close ${CMAKE_CURRENT_LIST_DIR}/x11_send_close.cpp)
  target_compile_options(x11_send_close PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(x11_send_close PRIVATE X11::X11)

  add_test(NAME app_end_to_end
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/end_to_end.sh $<TARGET_FILE:tarnwick>
                   $<TARGET_FILE:x11_send_close> ${CMAKE_BINARY_DIR}/test-artifacts)
  set_tests_properties(app_end_to_end PROPERTIES LABELS "app;e2e" TIMEOUT 600)
endif()

# The threads of the desktop program (the search and preview workers, the
# job of the vault's operations) on their own, and the vault's writing
# thread: they need neither the window nor ImGui, so the build under
# ThreadSanitizer, which leaves the program out, runs them too.
add_executable(concurrency_tests
               ${CMAKE_CURRENT_LIST_DIR}/concurrency/background_job_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/concurrency/preview_worker_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/concurrency/search_worker_threads_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/concurrency/search_worker_names_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/concurrency/snippet_worker_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../vault/segment_pipe_test.cpp
               ${CMAKE_SOURCE_DIR}/src/app/background_job.cpp
               ${CMAKE_SOURCE_DIR}/src/app/preview_worker.cpp
               ${CMAKE_SOURCE_DIR}/src/app/search_worker.cpp
               ${CMAKE_SOURCE_DIR}/src/app/snippet_worker.cpp)
target_compile_options(concurrency_tests PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(concurrency_tests PRIVATE tarnwick_core tarnwick_test_support GTest::gtest_main)
gtest_discover_tests(concurrency_tests
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES LABELS concurrency TIMEOUT 300
  DISCOVERY_TIMEOUT 60)
