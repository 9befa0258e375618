# The desktop program for Windows: the same application state, actions and
# screens as on Linux (src/app, src/ui), with the Windows files in place of
# the Linux ones that talk to the window system:
#   src/app/main.cpp     -> src/app/win32/main.cpp     (wWinMain)
#   src/ui/window.cpp    -> src/ui/win32/window.cpp    (Win32 window, Direct3D 11)
#   src/app/launcher.cpp -> src/app/win32/launcher.cpp (ShellExecuteW)

file(GLOB app_sources CONFIGURE_DEPENDS ${src}/app/*.cpp ${src}/ui/*.cpp ${src}/app/win32/*.cpp ${src}/ui/win32/*.cpp)
set(linux_only ${src}/app/main.cpp ${src}/ui/window.cpp ${src}/app/launcher.cpp)
set(windows_entry ${src}/app/win32/main.cpp)
list(REMOVE_ITEM app_sources ${linux_only} ${windows_entry})

add_library(tarnwick_app STATIC ${app_sources})
target_include_directories(tarnwick_app PUBLIC ${src})
target_compile_options(tarnwick_app PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(tarnwick_app PUBLIC tarnwick_core tw_imgui)

# The manifest (long paths, asInvoker, no DPI awareness) goes in as a
# resource.
add_executable(tarnwick WIN32 ${windows_entry} ${CMAKE_CURRENT_SOURCE_DIR}/tarnwick.rc)
target_compile_options(tarnwick PRIVATE ${TARNWICK_WARNINGS})
target_link_options(tarnwick PRIVATE -municode)
target_link_libraries(tarnwick PRIVATE tarnwick_app)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tarnwick.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tarnwick.manifest)
