# Decoding and mixing a 60-second AAC track on the silent output, as a
# multiple of real time, the allocations of the mixer's render, and the time
# RenderFile holds its caller.
beatwick_add_bench(bench_media ${CMAKE_CURRENT_LIST_DIR}/media_decode_mix.cpp)
target_link_libraries(bench_media PRIVATE device_internals)
target_compile_definitions(bench_media PRIVATE BEATWICK_ASSETS="${PROJECT_SOURCE_DIR}/assets")
