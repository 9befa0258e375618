# The Windows build's settings and libraries, under the names the Linux
# build gives its own (cmake/linux.cmake): cross-compiled with mingw-w64
# (cmake/mingw-w64.cmake), the third-party libraries compiled from the
# sources that tools/windows/fetch.sh fetched from Debian's archive into
# TARNWICK_FETCH_DIR (and from installed Debian packages: zlib from
# libz-mingw-w64-dev, GoogleTest from googletest). Static libraries only;
# no warnings of ours are applied to them.
#
#   tools/windows/fetch.sh build/win-fetch
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build/win -j2
#
# tools/windows/build.sh does all three.

if(NOT MINGW)
  message(FATAL_ERROR "the Windows build is made with mingw-w64: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake")
endif()
enable_language(RC)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
# -O2 rather than CMake's -O3: the same speed here, and a shorter build.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)

set(TARNWICK_FETCH_DIR ${CMAKE_SOURCE_DIR}/build/win-fetch CACHE PATH "Third-party sources fetched by tools/windows/fetch.sh")

set(fetch ${TARNWICK_FETCH_DIR})
foreach(required sqlite/sqlite3.c src/imgui/imgui.cpp src/libzip/CMakeLists.txt src/argon2/src/argon2.c)
  if(NOT EXISTS ${fetch}/${required})
    message(FATAL_ERROR "${fetch}/${required} is missing: run tools/windows/fetch.sh first")
  endif()
endforeach()

# --- zlib (libz-mingw-w64-dev) ---
find_package(ZLIB REQUIRED)
add_library(tw_zlib INTERFACE)
target_link_libraries(tw_zlib INTERFACE ZLIB::ZLIB)

# --- SQLite: the amalgamation with the options of Debian's own build that
# the program relies on (FTS5, threads, URIs, large variable counts), and
# without run-time extension loading, which nothing here uses.
add_library(tw_sqlite3 STATIC ${fetch}/sqlite/sqlite3.c)
target_include_directories(tw_sqlite3 SYSTEM PUBLIC ${fetch}/sqlite)
target_compile_definitions(tw_sqlite3 PRIVATE
  SQLITE_ENABLE_FTS5 SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_RTREE=1
  SQLITE_ENABLE_COLUMN_METADATA SQLITE_SECURE_DELETE SQLITE_ENABLE_DBSTAT_VTAB SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_THREADSAFE=1 SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_FOREIGN_KEYS=0)
target_compile_options(tw_sqlite3 PRIVATE -w)

# --- Argon2, the reference implementation from Debian's argon2 sources: the
# library the Linux build takes from libargon2, with the SSE2 code path
# (every x86-64 processor has it) and Windows threads for the lanes.
set(argon2 ${fetch}/src/argon2)
add_library(tw_argon2 STATIC
  ${argon2}/src/argon2.c ${argon2}/src/core.c ${argon2}/src/encoding.c ${argon2}/src/thread.c
  ${argon2}/src/opt.c ${argon2}/src/blake2/blake2b.c)
target_include_directories(tw_argon2 SYSTEM PUBLIC ${argon2}/include)
target_include_directories(tw_argon2 PRIVATE ${argon2}/src)
target_compile_options(tw_argon2 PRIVATE -w)

# --- libzip, with deflate (zlib) only: no bzip2, xz or zip encryption ---
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
foreach(off ENABLE_COMMONCRYPTO ENABLE_GNUTLS ENABLE_MBEDTLS ENABLE_OPENSSL ENABLE_WINDOWS_CRYPTO ENABLE_BZIP2
            ENABLE_LZMA BUILD_TOOLS BUILD_REGRESS BUILD_EXAMPLES BUILD_DOC LIBZIP_DO_INSTALL)
  set(${off} OFF CACHE BOOL "" FORCE)
endforeach()
add_subdirectory(${fetch}/src/libzip ${CMAKE_BINARY_DIR}/third_party/libzip EXCLUDE_FROM_ALL)
target_compile_options(zip PRIVATE -w)
# Users of the static library must say so (no dllimport).
target_compile_definitions(zip INTERFACE ZIP_STATIC)
add_library(tw_zip INTERFACE)
target_link_libraries(tw_zip INTERFACE zip)
target_include_directories(tw_zip SYSTEM INTERFACE ${fetch}/src/libzip/lib ${CMAKE_BINARY_DIR}/third_party/libzip)

# --- Dear ImGui: the core, the Win32 platform layer and the Direct3D 11
# renderer. The renderer compiles its shaders at start (d3dcompiler_47).
set(imgui ${fetch}/src/imgui)
add_library(tw_imgui STATIC
  ${imgui}/imgui.cpp ${imgui}/imgui_draw.cpp ${imgui}/imgui_tables.cpp ${imgui}/imgui_widgets.cpp
  ${imgui}/imgui_demo.cpp ${imgui}/backends/imgui_impl_win32.cpp ${imgui}/backends/imgui_impl_dx11.cpp)
target_include_directories(tw_imgui SYSTEM PUBLIC ${imgui} ${imgui}/backends)
target_compile_options(tw_imgui PRIVATE -w)
target_link_libraries(tw_imgui PUBLIC d3d11 dxgi d3dcompiler_47 dwmapi imm32 gdi32 user32)

# --- GoogleTest and GoogleMock, from Debian's googletest sources ---
set(gtest_root /usr/src/googletest)
add_library(tw_gtest STATIC
  ${gtest_root}/googletest/src/gtest-all.cc ${gtest_root}/googlemock/src/gmock-all.cc)
target_include_directories(tw_gtest SYSTEM PUBLIC ${gtest_root}/googletest/include ${gtest_root}/googlemock/include)
target_include_directories(tw_gtest PRIVATE ${gtest_root}/googletest ${gtest_root}/googlemock)
target_compile_options(tw_gtest PRIVATE -w)
add_library(tw_gtest_main STATIC ${gtest_root}/googletest/src/gtest_main.cc)
target_link_libraries(tw_gtest_main PUBLIC tw_gtest)
target_compile_options(tw_gtest_main PRIVATE -w)

# --- The system's own libraries: the shell, COM and security calls of the
# platform layer, CNG for the vault's crypto. The desktop program's (Direct3D
# 11, the window) come with tw_imgui.
add_library(tw_platform_system INTERFACE)
target_link_libraries(tw_platform_system INTERFACE shell32 ole32 uuid advapi32)
add_library(tw_crypto INTERFACE)
target_link_libraries(tw_crypto INTERFACE bcrypt)
add_library(tw_app_system INTERFACE)

# A Windows program of the desktop: no console, wWinMain (-municode), and the
# manifest (long paths, asInvoker, no DPI awareness) as a resource.
function(tarnwick_windows_program target)
  set(resource ${CMAKE_SOURCE_DIR}/win/tarnwick.rc)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  target_sources(${target} PRIVATE ${resource})
  target_link_options(${target} PRIVATE -municode)
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/win/tarnwick.manifest)
endfunction()
