# Extra targets of the extraction tests.

# Fixture builders (ZIP, PDF, SQLite) shared by the reader tests.
target_sources(extract_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reader_fixtures.cpp)

# The PDF library binding is made once per process, so each library setup
# gets its own test executable, in a folder of its own beside a stand-in
# "libpdfium.so" that serves canned page text (the loader looks beside the
# executable). extract_tests stays in a folder without one.
#   full:       every function
#   legacy:     no FPDF_LoadMemDocument64 (the 32-bit loader must be used)
#   incomplete: no FPDFText_GetText (unusable: the built-in scan must run)
foreach(variant IN ITEMS full legacy incomplete)
  set(variant_dir ${CMAKE_CURRENT_BINARY_DIR}/pdfium_${variant})
  set(lib pdfium_standin_${variant})
  add_library(${lib} SHARED ${CMAKE_CURRENT_LIST_DIR}/pdfium/pdfium_standin.cpp)
  target_compile_options(${lib} PRIVATE ${TARNWICK_WARNINGS})
  target_compile_definitions(${lib} PRIVATE STANDIN_VARIANT_$<UPPER_CASE:${variant}>=1)
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME pdfium LIBRARY_OUTPUT_DIRECTORY ${variant_dir}
                        CXX_VISIBILITY_PRESET hidden)

  set(exe extract_pdfium_${variant}_tests)
  add_executable(${exe} ${CMAKE_CURRENT_LIST_DIR}/pdfium/pdfium_binding_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/reader_fixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/pdf_fixtures.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/md5.cpp)
  target_compile_options(${exe} PRIVATE ${TARNWICK_WARNINGS})
  target_compile_definitions(${exe} PRIVATE STANDIN_VARIANT_$<UPPER_CASE:${variant}>=1)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(${exe} PRIVATE tarnwick_extract tarnwick_test_support GTest::gtest_main)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${variant_dir})
  add_dependencies(${exe} ${lib})
  gtest_discover_tests(${exe}
    TEST_PREFIX "pdfium_${variant}."
    WORKING_DIRECTORY ${variant_dir}
    PROPERTIES LABELS extract TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
endforeach()

# Fixtures of the PDF tests: complete documents (encrypted ones need MD5),
# fake converters and the converter seam; and the system library that the
# loader's tests load.
target_sources(extract_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pdf_fixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/system_library_posix.cpp)

# The converter inside a whole scan: links the scanner and the index, so it
# is an executable of its own.
add_executable(extract_pdf_scan_tests ${CMAKE_CURRENT_LIST_DIR}/pdf_scan/pdf_scan_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/pdf_fixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/reader_fixtures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/md5.cpp)
target_compile_options(extract_pdf_scan_tests PRIVATE ${TARNWICK_WARNINGS})
target_include_directories(extract_pdf_scan_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(extract_pdf_scan_tests PRIVATE tarnwick_scan tarnwick_test_support GTest::gtest_main)
gtest_discover_tests(extract_pdf_scan_tests
  TEST_PREFIX "pdf_scan."
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES LABELS extract TIMEOUT 300
  DISCOVERY_TIMEOUT 60)

# A process to kill while its converter runs: the converter must die with it.
add_executable(extract_convert_one_pdf ${CMAKE_CURRENT_LIST_DIR}/helpers/convert_one_pdf.cpp)
target_compile_options(extract_convert_one_pdf PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(extract_convert_one_pdf PRIVATE tarnwick_extract)
add_dependencies(extract_tests extract_convert_one_pdf)
target_compile_definitions(extract_tests PRIVATE
  TARNWICK_CONVERT_ONE_PDF="$<TARGET_FILE:extract_convert_one_pdf>")
