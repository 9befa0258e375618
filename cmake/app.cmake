# The desktop program: the library tarnwick_app (application state, actions,
# screens, window and frame loop; everything of src/app and src/ui but the
# entry point) and the executable `tarnwick`. Dear ImGui comes from Debian's
# libimgui-dev, whose static library holds the GLFW platform layer and the
# OpenGL 3 renderer (which loads OpenGL at run time).

pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)

file(GLOB tarnwick_app_sources CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/app/*.cpp
     ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
set(tarnwick_entry ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
list(REMOVE_ITEM tarnwick_app_sources ${tarnwick_entry})

add_library(tarnwick_app STATIC ${tarnwick_app_sources})
target_include_directories(tarnwick_app PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(tarnwick_app PRIVATE ${TARNWICK_WARNINGS})
# fontconfig serves platform/posix/font_lookup.cpp, which only the program uses.
target_link_libraries(tarnwick_app PUBLIC tarnwick_core PkgConfig::IMGUI PkgConfig::GLFW3 OpenGL::GL
                      PkgConfig::FONTCONFIG ${CMAKE_DL_LIBS})

# The screens' tests (tests/ui) link the same library.
add_library(tarnwick_ui INTERFACE)
target_link_libraries(tarnwick_ui INTERFACE tarnwick_app)

add_executable(tarnwick ${tarnwick_entry})
target_compile_options(tarnwick PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(tarnwick PRIVATE tarnwick_app)
