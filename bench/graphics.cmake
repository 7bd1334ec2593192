# The device's blitter beside SDL2's software blitter, in both pixel formats.
beatwick_add_bench(bench_graphics ${CMAKE_CURRENT_LIST_DIR}/graphics_blit.cpp)
target_link_libraries(bench_graphics PRIVATE device PkgConfig::SDL2)
