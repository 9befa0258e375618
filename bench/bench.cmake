# Benchmark tools, built by `make bench` (-DTARNWICK_BUILD_BENCH=ON) in a
# release build; never part of the test command.
add_executable(gen_tree ${CMAKE_SOURCE_DIR}/bench/gen_tree.cpp)
target_compile_options(gen_tree PRIVATE ${TARNWICK_WARNINGS})

add_executable(search_latency ${CMAKE_SOURCE_DIR}/bench/search_latency.cpp)
target_compile_options(search_latency PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(search_latency PRIVATE tarnwick_index)

include(${CMAKE_SOURCE_DIR}/bench/micro.cmake OPTIONAL)
