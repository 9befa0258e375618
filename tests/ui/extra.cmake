# Without the desktop program (TARNWICK_BUILD_APP=OFF) there is no library
# for these tests to link: leave them out of "all".
if(NOT TARGET tarnwick_ui AND TARGET ui_tests)
  set_target_properties(ui_tests PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
