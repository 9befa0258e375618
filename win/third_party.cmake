# Third-party libraries of the Windows build, compiled from the sources that
# tools/windows/fetch.sh fetched from Debian's archive into
# TARNWICK_FETCH_DIR (and from installed Debian packages: zlib from
# libz-mingw-w64-dev, GoogleTest from googletest). Static libraries only;
# no warnings of ours are applied to them.

set(fetch ${TARNWICK_FETCH_DIR})
foreach(required sqlite/sqlite3.c src/imgui/imgui.cpp src/libzip/CMakeLists.txt src/argon2/src/argon2.c)
  if(NOT EXISTS ${fetch}/${required})
    message(FATAL_ERROR "${fetch}/${required} is missing: run tools/windows/fetch.sh first")
  endif()
endforeach()

# --- zlib (libz-mingw-w64-dev) ---
find_package(ZLIB REQUIRED)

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
