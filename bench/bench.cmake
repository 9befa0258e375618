# Benchmark tools, built by `make bench` (-DTARNWICK_BUILD_BENCH=ON) in a
# release build; never part of the test command. bench/run.sh drives them.

# Input generators: the nested name tree and the mixed-format corpus, and
# the text corpus copied from the installed packages.
add_executable(gen_tree ${CMAKE_SOURCE_DIR}/bench/gen_tree.cpp)
target_compile_options(gen_tree PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(gen_tree PRIVATE PkgConfig::LIBZIP PkgConfig::SQLITE3 ZLIB::ZLIB)

add_executable(make_text_corpus ${CMAKE_SOURCE_DIR}/bench/make_text_corpus.cpp)
target_compile_options(make_text_corpus PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(make_text_corpus PRIVATE ZLIB::ZLIB)

# Keystroke-by-keystroke search latency on an index.
add_executable(search_latency ${CMAKE_SOURCE_DIR}/bench/search_latency.cpp)
target_compile_options(search_latency PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(search_latency PRIVATE tarnwick_index PkgConfig::SQLITE3)

# Filtered and name-sorted searches on an index, and the cost of snippets.
add_executable(find_latency ${CMAKE_SOURCE_DIR}/bench/find_latency.cpp)
target_compile_options(find_latency PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(find_latency PRIVATE tarnwick_index PkgConfig::SQLITE3)

# Vault setup, lock and unlock of a large index.
add_executable(vault_speed ${CMAKE_SOURCE_DIR}/bench/vault_speed.cpp)
target_compile_options(vault_speed PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(vault_speed PRIVATE tarnwick_vault tarnwick_index PkgConfig::SQLITE3)

# The index writer alone storing the records of a tree: the floor of a scan.
add_executable(writer_floor ${CMAKE_SOURCE_DIR}/bench/writer_floor.cpp)
target_compile_options(writer_floor PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(writer_floor PRIVATE tarnwick_scan)

# Row count and stored text of an index.
add_executable(index_stats ${CMAKE_SOURCE_DIR}/bench/index_stats.cpp)
target_compile_options(index_stats PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(index_stats PRIVATE PkgConfig::SQLITE3)

# The watcher: memory of its watches, change-to-searchable latency, bursts.
add_executable(watch_probe ${CMAKE_SOURCE_DIR}/bench/watch_probe.cpp)
target_compile_options(watch_probe PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(watch_probe PRIVATE tarnwick_scan PkgConfig::SQLITE3)

add_custom_target(bench_tools DEPENDS gen_tree make_text_corpus search_latency find_latency vault_speed index_stats
                  writer_floor watch_probe tarnwick-cli)

# Frame times of the desktop program while typing into its search box.
if(TARGET tarnwick_app)
  add_executable(typing_frames ${CMAKE_SOURCE_DIR}/bench/typing_frames.cpp)
  target_compile_options(typing_frames PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(typing_frames PRIVATE tarnwick_app)
  add_dependencies(bench_tools typing_frames)
endif()

include(${CMAKE_SOURCE_DIR}/bench/micro.cmake)

# The in-memory name index of an index file: build, load, memory.
add_executable(name_index_probe ${CMAKE_SOURCE_DIR}/bench/name_index_probe.cpp)
target_compile_options(name_index_probe PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(name_index_probe PRIVATE tarnwick_index PkgConfig::SQLITE3)
add_dependencies(bench_tools name_index_probe)

# Search as you type through the in-memory name index: first and complete
# results per keystroke, and the time until the index is ready.
add_executable(keystroke_latency ${CMAKE_SOURCE_DIR}/bench/keystroke_latency.cpp)
target_compile_options(keystroke_latency PRIVATE ${TARNWICK_WARNINGS})
target_link_libraries(keystroke_latency PRIVATE tarnwick_index PkgConfig::SQLITE3)
add_dependencies(bench_tools keystroke_latency)
