# The game's recorded frames replayed through the device, SDL2 plain and
# tuned, beside the memory they must move.
beatwick_add_bench(bench_frames ${CMAKE_CURRENT_LIST_DIR}/frame_replay.cpp)
target_link_libraries(bench_frames PRIVATE device_internals)
target_compile_definitions(bench_frames PRIVATE BEATWICK_ASSETS="${PROJECT_SOURCE_DIR}/assets/graphics")
