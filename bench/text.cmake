# One text drawn as the game draws it each frame: a surface's context, its
# settings, the string, and the context given back.
beatwick_add_bench(bench_text ${CMAKE_CURRENT_LIST_DIR}/text_draw.cpp)
target_link_libraries(bench_text PRIVATE device_internals)
