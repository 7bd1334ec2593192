# Kelvara's draws beside the device's own blit of the same rectangles.
beatwick_add_bench(bench_kelvara_draw ${CMAKE_CURRENT_LIST_DIR}/kelvara_draw.cpp)
target_link_libraries(bench_kelvara_draw PRIVATE kelvara device)
target_compile_definitions(bench_kelvara_draw PRIVATE KELVARA_ASSETS="${PROJECT_SOURCE_DIR}/assets/graphics")
