# The Linux build's libraries, all from Debian's packages (tools/setup.sh),
# under the names the Windows build gives its own (cmake/windows.cmake).
# Dear ImGui comes from libimgui-dev, whose static library holds the GLFW
# platform layer and the OpenGL 3 renderer (which loads OpenGL at run time).

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

function(tarnwick_linux_library name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()

tarnwick_linux_library(tw_sqlite3 PkgConfig::SQLITE3)
tarnwick_linux_library(tw_zip PkgConfig::LIBZIP)
tarnwick_linux_library(tw_zlib ZLIB::ZLIB)
tarnwick_linux_library(tw_argon2 PkgConfig::ARGON2)
tarnwick_linux_library(tw_crypto OpenSSL::Crypto)
# The platform layer loads shared libraries (dlopen) and asks fontconfig for
# the interface font (platform/posix/font_lookup.cpp).
tarnwick_linux_library(tw_platform_system ${CMAKE_DL_LIBS} PkgConfig::FONTCONFIG)

if(TARNWICK_BUILD_APP)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED)
  tarnwick_linux_library(tw_imgui PkgConfig::IMGUI)
  tarnwick_linux_library(tw_app_system PkgConfig::GLFW3 OpenGL::GL ${CMAKE_DL_LIBS})
endif()

if(TARNWICK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  tarnwick_linux_library(tw_gtest GTest::gtest GTest::gmock)
  tarnwick_linux_library(tw_gtest_main GTest::gtest_main)
endif()
