# The device's own audio latency on SDL's disk driver: a graph's Run to the
# first sound handed to the sound device, plus its buffer, for several buffers.
beatwick_add_bench(bench_audio_latency ${CMAKE_CURRENT_LIST_DIR}/audio_latency.cpp)
target_link_libraries(bench_audio_latency PRIVATE device_internals)
target_include_directories(bench_audio_latency PRIVATE ${PROJECT_SOURCE_DIR}/tests)
