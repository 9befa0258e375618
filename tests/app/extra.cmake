# The end-to-end test of the desktop program: the real `tarnwick` under a
# virtual X display (Xvfb), driven with xdotool, looked at with ImageMagick's
# import and tesseract. Its screenshots stay in <build>/test-artifacts.
if(TARGET tarnwick)
  find_package(X11 REQUIRED)
  add_executable(x11_send_close ${CMAKE_CURRENT_LIST_DIR}/x11_send_close.cpp)
  target_compile_options(x11_send_close PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(x11_send_close PRIVATE X11::X11)

  add_test(NAME app_end_to_end
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/end_to_end.sh $<TARGET_FILE:tarnwick>
                   $<TARGET_FILE:x11_send_close> ${CMAKE_BINARY_DIR}/test-artifacts)
  set_tests_properties(app_end_to_end PROPERTIES LABELS "app;e2e" TIMEOUT 600)
endif()
