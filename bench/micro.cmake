# Microbenchmarks of the hot text paths (Google Benchmark, Debian's
# libbenchmark-dev).
find_package(benchmark REQUIRED)

add_executable(micro_bench ${CMAKE_SOURCE_DIR}/bench/micro_bench.cpp)
target_compile_options(micro_bench PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(micro_bench PRIVATE tarnwick_extract tarnwick_index tarnwick_common benchmark::benchmark)
add_dependencies(bench_tools micro_bench)
