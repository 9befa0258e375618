# libFuzzer targets for the document readers (clang only): configure with
# CC=clang CXX=clang++ -DTARNWICK_BUILD_FUZZ=ON, or run tools/fuzz.sh.
#
# The targets compile the reader and platform sources they need themselves,
# with coverage instrumentation, instead of linking the core libraries.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "The fuzz targets need clang (CC=clang CXX=clang++); skipped.")
  return()
endif()

set(fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

set(fuzz_reader_sources
  src/common/text.cpp
  src/extract/binary_strings.cpp
  src/extract/file_types.cpp
  src/extract/inflate.cpp
  src/extract/office_text.cpp
  src/extract/open_file_vfs.cpp
  src/extract/pdf_stream.cpp
  src/extract/pdf_text.cpp
  src/extract/pdfium_binding.cpp
  src/extract/plain_text.cpp
  src/extract/sqlite_text.cpp
  src/extract/text_sniff.cpp
  src/extract/xml_text.cpp
  src/extract/zip_archive.cpp
  src/extract/zip_directory.cpp
  src/platform/file_open_hook.cpp
  src/platform/native_path.cpp
  src/platform/scratch_folder.cpp
  src/platform/secure_memory.cpp
  src/platform/posix/env.cpp
  src/platform/posix/file_read.cpp
  src/platform/posix/fs.cpp
  src/platform/posix/long_path.cpp
  src/platform/posix/native_path.cpp
  src/platform/posix/robust_io.cpp
  src/platform/posix/scratch_folder.cpp
  src/platform/posix/secure_memory.cpp
  src/platform/posix/shared_library.cpp)
list(TRANSFORM fuzz_reader_sources PREPEND ${CMAKE_SOURCE_DIR}/)

add_library(tarnwick_fuzz_readers STATIC ${fuzz_reader_sources})
target_include_directories(tarnwick_fuzz_readers PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(tarnwick_fuzz_readers PUBLIC ${fuzz_sanitizers} PRIVATE -fsanitize=fuzzer-no-link)
target_link_libraries(tarnwick_fuzz_readers PUBLIC PkgConfig::SQLITE3 PkgConfig::LIBZIP ZLIB::ZLIB
                      Threads::Threads ${CMAKE_DL_LIBS})

set(fuzz_targets xml_text zip pdf binary_strings sqlite plain_text)
foreach(name IN LISTS fuzz_targets)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzzer.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${TARNWICK_WARNINGS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${fuzz_sanitizers})
  target_link_libraries(fuzz_${name} PRIVATE tarnwick_fuzz_readers)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()

# Seed corpora, made with the reader tests' fixture builders.
add_executable(fuzz_make_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp
               ${CMAKE_SOURCE_DIR}/tests/extract/reader_fixtures.cpp)
target_include_directories(fuzz_make_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fuzz_make_seeds PRIVATE tarnwick_fuzz_readers)
target_link_options(fuzz_make_seeds PRIVATE ${fuzz_sanitizers})
set_target_properties(fuzz_make_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
