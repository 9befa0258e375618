# libFuzzer targets for the document readers (clang only): configure with
# CC=clang CXX=clang++ -DTARNWICK_BUILD_FUZZ=ON, or run tools/fuzz.sh.
#
# The targets link the readers' library, built (see CMakeLists.txt) with the
# sanitizers and coverage instrumentation.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "The fuzz targets need clang (CC=clang CXX=clang++); skipped.")
  return()
endif()

set(fuzz_targets xml_text zip pdf binary_strings sqlite plain_text)
foreach(name IN LISTS fuzz_targets)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzzer.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${TARNWICK_WARNINGS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE tarnwick_extract)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()

# Seed corpora, made with the reader tests' fixture builders.
add_executable(fuzz_make_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp
               ${CMAKE_SOURCE_DIR}/tests/extract/reader_fixtures.cpp)
target_include_directories(fuzz_make_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fuzz_make_seeds PRIVATE tarnwick_extract)
set_target_properties(fuzz_make_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
