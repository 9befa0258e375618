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
