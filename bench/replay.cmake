# What recording a run costs a game-like frame on a headless device.
beatwick_add_bench(bench_replay_record ${CMAKE_CURRENT_LIST_DIR}/replay_record.cpp)
target_link_libraries(bench_replay_record PRIVATE kelvara device)
target_compile_definitions(bench_replay_record PRIVATE KELVARA_ASSETS="${PROJECT_SOURCE_DIR}/assets/graphics")
