# Decoding and mixing a 60-second AAC track on the silent output, as a
# multiple of real time, and the allocations of the mixer's render.
beatwick_add_bench(bench_media ${CMAKE_CURRENT_LIST_DIR}/media_decode_mix.cpp)
target_link_libraries(bench_media PRIVATE device)
